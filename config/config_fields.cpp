/*
 * Holds the static description of every configuration field, plus the item lists of the combo
 * boxes. Each table row ties a record member to its editor control, label, group, editor kind,
 * item set and register encoding. It also carries an accessor built by INT_FIELD or REAL_FIELD, so
 * generic code can reach that member in any record. choiceItems, choiceText and choiceCode convert
 * between an item set's codes and the texts its combo box shows. All tables are function-local
 * statics, built on first use and returned by reference, so the references stay valid for the rest
 * of the program.
 */
#include "config/config_fields.h"

namespace {

// Builds an accessor with only the first slot set and the second null, so code reading a row can
// tell an integer member from a real one by which slot is present. The captureless lambda takes
// the record by reference and returns the member's address, so writing through it changes that
// record. expr may index an array, as in EthernetMACAddressByte[5].
#define INT_FIELD(R, expr)                                                                                   \
    FieldAccess<R>                                                                                           \
    {                                                                                                        \
        [](R &c) { return &c.expr; }, nullptr                                                                \
    }
// The mirror of INT_FIELD: the first slot is null and the second returns the address of a real
// member, used for the scaled and coefficient fields.
#define REAL_FIELD(R, expr)                                                                                  \
    FieldAccess<R>                                                                                           \
    {                                                                                                        \
        nullptr, [](R &c) { return &c.expr; }                                                                \
    }

using E = EditorKind;
using C = ChoiceSet;
using Enc = ConfigEncoding;

// Builds items whose text is the decimal form of the value and whose code is the value itself. For
// Speed, choiceCode with "9600" gives 9600, and any text not in the list is not found.
QVector<ChoiceItem> numbers(std::initializer_list<int> values)
{
    QVector<ChoiceItem> items;
    for (int v : values) items.push_back({QString::number(v), v});
    return items;
}

// Builds the Modbus address items 1 to 247, a total of 247 entries. Address 0 is left out of the
// items.
QVector<ChoiceItem> addressItems()
{
    QVector<ChoiceItem> items;
    for (int v = 1; v <= 247; ++v) items.push_back({QString::number(v), v});
    return items;
}

// Group headings shared by the drive rows. Rows that name the same constant are placed in one
// group of editors.
const char *const kOilGroup = "Датчик температуры масла в баке";
const char *const kShkafGroup = "Датчик температуры в шкафу привода";
const char *const kCurrentGroup = "Датчик тока двигателя";
const char *const kMomentGroup = "Датчик момента на валу двигателя";
const char *const kOtpGroup = "Датчик номера отпайки";
const char *const kSignalsGroup = "Наличие подключения к блоку КТЗ-РПН дискретных сигналов";

}  // namespace

// Each list is built once, on the first call, and returned by reference. C++11 makes the first
// initialisation of these function-local statics thread-safe.
const QVector<ChoiceItem> &choiceItems(ChoiceSet set)
{
    static const QVector<ChoiceItem> none;
    static const QVector<ChoiceItem> address = addressItems();
    static const QVector<ChoiceItem> speed =
        numbers({600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200});
    // Item texts repeat across sets: "нет" is code 0 in parity, yes/no and the three sensor sets.
    // A text therefore means something only together with its set, which is why every lookup takes
    // the set.
    static const QVector<ChoiceItem> parity = {
        {QStringLiteral("нет"), 0}, {QStringLiteral("чет"), 1}, {QStringLiteral("нечет"), 2}};
    static const QVector<ChoiceItem> drives = numbers({1, 2, 3});
    static const QVector<ChoiceItem> phases = numbers({1, 3});
    static const QVector<ChoiceItem> yesNo = {{QStringLiteral("да"), 1}, {QStringLiteral("нет"), 0}};
    static const QVector<ChoiceItem> current = {
        {QStringLiteral("нет"), 0}, {QStringLiteral("4..20 мА"), 1}, {QStringLiteral("ДТ3Х"), 2}};
    static const QVector<ChoiceItem> moment = {{QStringLiteral("нет"), 0}, {QStringLiteral("4..20 мА"), 1}};
    static const QVector<ChoiceItem> oil = {
        {QStringLiteral("нет"), 0}, {QStringLiteral("4..20 мА"), 1}, {QStringLiteral("Pt100"), 2}};
    // ChoiceSet::None returns the empty list, which is the set named by every plain edit and check
    // box row.
    switch (set) {
    case ChoiceSet::None:
        return none;
    case ChoiceSet::ModbusAddress:
        return address;
    case ChoiceSet::Speed:
        return speed;
    case ChoiceSet::Parity:
        return parity;
    case ChoiceSet::DrivesNumber:
        return drives;
    case ChoiceSet::PhaseNumber:
        return phases;
    case ChoiceSet::YesNo:
        return yesNo;
    case ChoiceSet::CurrentSensor:
        return current;
    case ChoiceSet::MomentSensor:
        return moment;
    case ChoiceSet::OilSensor:
        return oil;
    }
    // Reached only for a value outside the enumerators. The empty list it returns makes every
    // lookup miss.
    return none;
}

// Searches linearly for the first item with the code. An unknown code gives a null QString, which
// the display texts read as "leave the editor as it is". For example, Parity with code 5 gives a
// null string, while Speed with 9600 gives "9600".
QString choiceText(ChoiceSet set, int code)
{
    for (const ChoiceItem &item : choiceItems(set))
        if (item.code == code) return item.text;
    return QString();
}

int choiceCode(ChoiceSet set, const QString &text, bool *found)
{
    // Compares the whole text exactly and case-sensitively, and the first match wins. Nothing is
    // trimmed, so "9600 " is not found in Speed.
    for (const ChoiceItem &item : choiceItems(set)) {
        if (item.text == text) {
            if (found) *found = true;
            return item.code;
        }
    }
    // A miss also returns 0, which is a real code in several sets (for example "нет"). Callers
    // must check *found rather than the result; found may be null only when they do not need it.
    if (found) *found = false;
    return 0;
}

// Device rows in register order. The columns are, in order: member name (also the name given in
// error fields), control name, label, group, editor kind, item set, encoding, register position in
// the block, bit index, decimals, default value, initial editor text or null, a flag set only on
// the six phase coefficients, and the accessor. The two U32 rows span two positions each: the
// serial at 0 takes 0–1 and the speed at 5 takes 5–6, while position 2 belongs to no row.
const QVector<DeviceField> &deviceConfigFields()
{
    using R = DeviceConfig;
    // Address bytes are held by the device last byte first.
    static const QVector<DeviceField> rows = {
        {"DeviceSerialNumber", "KTZRPNSerialNumberEdit", "Серийный номер устройства", nullptr,
            E::ReadOnlyEdit, C::None, Enc::U32, 0, 0, 0, 10060001, nullptr, false,
            INT_FIELD(R, DeviceSerialNumber)},
        {"UseWinterSummerTime", "KTZRPNUseWinterSummerTimeCheckBox",
            "Учитывать переход на летнее/зимнее время", nullptr, E::CheckBox, C::None, Enc::Flag, 3, 0, 0, 0,
            nullptr, false, INT_FIELD(R, UseWinterSummerTime)},
        {"ModbusDeviceAddress", "KTZRPNModbusAddressComboBox", "Адрес устройства в сети Модбас", nullptr,
            E::NumberCombo, C::ModbusAddress, Enc::U16, 4, 0, 0, 1, nullptr, false,
            INT_FIELD(R, ModbusDeviceAddress)},
        {"RS485Speed", "KTZRPNRS485SpeedComboBox", "Скорость интерфейса RS485, бод", nullptr, E::NumberCombo,
            C::Speed, Enc::U32, 5, 0, 0, 38400, nullptr, false, INT_FIELD(R, RS485Speed)},
        {"RS485Parity", "KTZRPNRS485ParityComboBox", "Четность для интерфейса RS485", nullptr, E::ChoiceCombo,
            C::Parity, Enc::U16, 7, 0, 0, 0, nullptr, false, INT_FIELD(R, RS485Parity)},
        {"RS485DataBits", "KTZRPNDataBitsEdit", "Количество бит данных", nullptr, E::ReadOnlyEdit, C::None,
            Enc::U16, 8, 0, 0, 8, nullptr, false, INT_FIELD(R, RS485DataBits)},
        {"RS485StopBits", "KTZRPNStopBitsEdit", "Количество стоповых бит", nullptr, E::ReadOnlyEdit, C::None,
            Enc::U16, 9, 0, 0, 1, nullptr, false, INT_FIELD(R, RS485StopBits)},
        {"EthernetMACAddressByte5", "KTZRPNByte5MACAddressEdit", "MAC-адрес", nullptr, E::ReadOnlyEdit,
            C::None, Enc::U16, 10, 0, 0, 1, nullptr, false, INT_FIELD(R, EthernetMACAddressByte[5])},
        {"EthernetMACAddressByte4", "KTZRPNByte4MACAddressEdit", "MAC-адрес", nullptr, E::ReadOnlyEdit,
            C::None, Enc::U16, 11, 0, 0, 0, nullptr, false, INT_FIELD(R, EthernetMACAddressByte[4])},
        {"EthernetMACAddressByte3", "KTZRPNByte3MACAddressEdit", "MAC-адрес", nullptr, E::ReadOnlyEdit,
            C::None, Enc::U16, 12, 0, 0, 0, nullptr, false, INT_FIELD(R, EthernetMACAddressByte[3])},
        {"EthernetMACAddressByte2", "KTZRPNByte2MACAddressEdit", "MAC-адрес", nullptr, E::ReadOnlyEdit,
            C::None, Enc::U16, 13, 0, 0, 114, nullptr, false, INT_FIELD(R, EthernetMACAddressByte[2])},
        {"EthernetMACAddressByte1", "KTZRPNByte1MACAddressEdit", "MAC-адрес", nullptr, E::ReadOnlyEdit,
            C::None, Enc::U16, 14, 0, 0, 229, nullptr, false, INT_FIELD(R, EthernetMACAddressByte[1])},
        {"EthernetMACAddressByte0", "KTZRPNByte0MACAddressEdit", "MAC-адрес", nullptr, E::ReadOnlyEdit,
            C::None, Enc::U16, 15, 0, 0, 0, nullptr, false, INT_FIELD(R, EthernetMACAddressByte[0])},
        {"EthernetIPAddressByte3", "KTZRPNByte3IPAddressEdit", "IP-адрес", nullptr, E::Edit, C::None,
            Enc::U16, 16, 0, 0, 100, nullptr, false, INT_FIELD(R, EthernetIPAddressByte[3])},
        {"EthernetIPAddressByte2", "KTZRPNByte2IPAddressEdit", "IP-адрес", nullptr, E::Edit, C::None,
            Enc::U16, 17, 0, 0, 0, nullptr, false, INT_FIELD(R, EthernetIPAddressByte[2])},
        {"EthernetIPAddressByte1", "KTZRPNByte1IPAddressEdit", "IP-адрес", nullptr, E::Edit, C::None,
            Enc::U16, 18, 0, 0, 168, nullptr, false, INT_FIELD(R, EthernetIPAddressByte[1])},
        {"EthernetIPAddressByte0", "KTZRPNByte0IPAddressEdit", "IP-адрес", nullptr, E::Edit, C::None,
            Enc::U16, 19, 0, 0, 192, nullptr, false, INT_FIELD(R, EthernetIPAddressByte[0])},
        {"EthernetSubnetMaskByte3", "KTZRPNByte3SubnetMaskEdit", "Маска подсети", nullptr, E::Edit, C::None,
            Enc::U16, 20, 0, 0, 0, nullptr, false, INT_FIELD(R, EthernetSubnetMaskByte[3])},
        {"EthernetSubnetMaskByte2", "KTZRPNByte2SubnetMaskEdit", "Маска подсети", nullptr, E::Edit, C::None,
            Enc::U16, 21, 0, 0, 255, nullptr, false, INT_FIELD(R, EthernetSubnetMaskByte[2])},
        {"EthernetSubnetMaskByte1", "KTZRPNByte1SubnetMaskEdit", "Маска подсети", nullptr, E::Edit, C::None,
            Enc::U16, 22, 0, 0, 255, nullptr, false, INT_FIELD(R, EthernetSubnetMaskByte[1])},
        {"EthernetSubnetMaskByte0", "KTZRPNByte0SubnetMaskEdit", "Маска подсети", nullptr, E::Edit, C::None,
            Enc::U16, 23, 0, 0, 255, nullptr, false, INT_FIELD(R, EthernetSubnetMaskByte[0])},
        {"EthernetPortNumber", "KTZRPNEthernetPortEdit", "Порт", nullptr, E::ReadOnlyEdit, C::None, Enc::U16,
            24, 0, 0, 512, nullptr, false, INT_FIELD(R, EthernetPortNumber)},
        {"UseDHCP", "KTZRPNUseDHCPCheckBox", "Использовать DHCP по возможности", nullptr, E::CheckBox,
            C::None, Enc::Flag, 25, 0, 0, 1, nullptr, false, INT_FIELD(R, UseDHCP)},
    };
    // The positions run from 0 to 25, matching the 52-byte block of registers 800..825. The MAC,
    // data bit, stop bit, port and serial rows use read-only editors, while the IP and mask bytes
    // are editable. NumberCombo marks the rows whose item texts are numbers (address, speed).
    return rows;
}

// Rows of the control block that belong to the whole unit: the four unit fields, the six phase
// coefficients and CurrentCoeff. The per-drive rows are in driveConfigFields.
const QVector<ControlField> &controlConfigFields()
{
    using R = ControlConfig;
    // Both Bit rows sit at position 2, on bits 0 and 1, so one register carries the two sensor
    // flags. The coefficients take positions 93 to 99 of the 100-register block. Counted from
    // register 826, the six phase coefficients start at 919, which is the 6-register coefficient
    // read. CurrentCoeff at 99 lies outside that read and lacks the phase-coefficient flag. The
    // phase coefficients show 3 decimals and CurrentCoeff shows 1.
    static const QVector<ControlField> rows = {
        {"DrivesNumber", "KTZRPNConfiguringDrivesNumberComboBox", "Количество приводов устройства РПН",
            nullptr, E::NumberCombo, C::DrivesNumber, Enc::U16, 0, 0, 0, 1, "1", false,
            INT_FIELD(R, DrivesNumber)},
        {"PhaseNumber", "KTZRPNConfiguringPhaseNumberComboBox",
            "Тип трансформатора (1-однофазный, 3 - трехфазный)", nullptr, E::NumberCombo, C::PhaseNumber,
            Enc::U16, 1, 0, 0, 3, "1", false, INT_FIELD(R, PhaseNumber)},
        {"IsBlockTemperatureSensorUsed", "KTZRPNConfiguringIsBlockTemperatureSensorUsedComboBox",
            "Наличие датчика темп. в шкафу блока КТЗ-РПН", nullptr, E::ChoiceCombo, C::YesNo, Enc::Bit, 2, 0,
            0, 0, "да", false, INT_FIELD(R, IsBlockTemperatureSensorUsed)},
        {"IsAirTemperatureSensorUsed", "KTZRPNConfiguringIsAirTemperatureSensorUsedComboBox",
            "Наличие датчика темп. окружающей среды", nullptr, E::ChoiceCombo, C::YesNo, Enc::Bit, 2, 1, 0, 0,
            "да", false, INT_FIELD(R, IsAirTemperatureSensorUsed)},
        {"CoefAPhaseA", "KTZRPNConfiguringCoefAPhaseAEdit", "Коэффициент А фаза А", nullptr, E::ReadOnlyEdit,
            C::None, Enc::CoefA, 93, 0, 3, 1.0, nullptr, true, REAL_FIELD(R, CoefAPhaseA)},
        {"CoefBPhaseA", "KTZRPNConfiguringCoefBPhaseAEdit", "Коэффициент В фаза А", nullptr, E::ReadOnlyEdit,
            C::None, Enc::CoefB, 94, 0, 3, 0.0, nullptr, true, REAL_FIELD(R, CoefBPhaseA)},
        {"CoefAPhaseB", "KTZRPNConfiguringCoefAPhaseBEdit", "Коэффициент А фаза В", nullptr, E::ReadOnlyEdit,
            C::None, Enc::CoefA, 95, 0, 3, 1.0, nullptr, true, REAL_FIELD(R, CoefAPhaseB)},
        {"CoefBPhaseB", "KTZRPNConfiguringCoefBPhaseBEdit", "Коэффициент В фаза В", nullptr, E::ReadOnlyEdit,
            C::None, Enc::CoefB, 96, 0, 3, 0.0, nullptr, true, REAL_FIELD(R, CoefBPhaseB)},
        {"CoefAPhaseC", "KTZRPNConfiguringCoefAPhaseCEdit", "Коэффициент А фаза С", nullptr, E::ReadOnlyEdit,
            C::None, Enc::CoefA, 97, 0, 3, 1.0, nullptr, true, REAL_FIELD(R, CoefAPhaseC)},
        {"CoefBPhaseC", "KTZRPNConfiguringCoefBPhaseCEdit", "Коэффициент В фаза С", nullptr, E::ReadOnlyEdit,
            C::None, Enc::CoefB, 98, 0, 3, 0.0, nullptr, true, REAL_FIELD(R, CoefBPhaseC)},
        {"CurrentCoeff", "KTZRPNConfiguringCurrentCoeffEdit",
            "Коэффициент преобразования при измерении главных токов", nullptr, E::ReadOnlyEdit, C::None,
            Enc::X01, 99, 0, 1, 200.0, nullptr, false, REAL_FIELD(R, CurrentCoeff)},
    };
    // The default value and the initial editor text are separate columns, so changing one does not
    // change the other. For example, PhaseNumber holds 3 as its value and "1" as its text.
    return rows;
}

// Rows for one drive, with positions counted within that drive's registers. The control names
// carry %1, which is filled per drive when each page's names are expanded, so one row stands for
// three editors.
const QVector<DriveField> &driveConfigFields()
{
    using R = DriveConfig;
    // Position 18 holds seven Bit rows on bits 0 to 6, so one register carries all the signal
    // flags. The cabinet sensor flag at 19 instead takes a whole register (Flag). Nmax and N0 are
    // U32 rows at 11 and 13, each spanning two positions, so 12 and 14 have no row. The
    // temperature rows use OffsetBinary16, and the rows with negative defaults (-20, -50) are
    // among them. X01 rows show one decimal and X001 rows show two.
    static const QVector<DriveField> rows = {
        {"WarningOilTemperatureUp", "KTZRPNConfiguringWarningOilTemperatureUp%1Edit",
            "Макс. допуст. темп., °С", kOilGroup, E::Edit, C::None, Enc::OffsetBinary16, 0, 0, 0, 70, nullptr,
            false, INT_FIELD(R, WarningOilTemperatureUp)},
        {"WarningOilTemperatureDown", "KTZRPNConfiguringWarningOilTemperatureDown%1Edit",
            "Мин. допуст. темп., °С", kOilGroup, E::Edit, C::None, Enc::OffsetBinary16, 1, 0, 0, -20, nullptr,
            false, INT_FIELD(R, WarningOilTemperatureDown)},
        {"OtpNumber", "KTZRPNConfiguringOtpNumber%1Edit", "Общее число отпаек", kOtpGroup, E::Edit, C::None,
            Enc::U16, 2, 0, 0, 19, nullptr, false, INT_FIELD(R, OtpNumber)},
        {"MaxSwitchTime", "KTZRPNConfiguringMaxSwitchTime%1Edit", "Макс. допуст. время переключения, с",
            nullptr, E::Edit, C::None, Enc::U16, 3, 0, 0, 10, nullptr, false, INT_FIELD(R, MaxSwitchTime)},
        {"WarningSwitchTimeUp", "KTZRPNConfiguringWarningSwitchTimeUp%1Edit",
            "Предупр. порог времени переключения, с", nullptr, E::Edit, C::None, Enc::U16, 4, 0, 0, 7,
            nullptr, false, INT_FIELD(R, WarningSwitchTimeUp)},
        {"WarningDriveCurrentUp", "KTZRPNConfiguringWarningDriveCurrentUp%1Edit", "Макс. допуст. ток, А",
            kCurrentGroup, E::Edit, C::None, Enc::X01, 5, 0, 1, 5.0, nullptr, false,
            REAL_FIELD(R, WarningDriveCurrentUp)},
        {"WarningValMomentUp", "KTZRPNConfiguringWarningValMomentUp%1Edit", "Макс. допуст. момент, Н/м",
            kMomentGroup, E::Edit, C::None, Enc::X01, 6, 0, 1, 5.0, nullptr, false,
            REAL_FIELD(R, WarningValMomentUp)},
        {"CurrentSensorType", "KTZRPNConfiguringCurrentSensorType%1ComboBox", "Наличие и тип", kCurrentGroup,
            E::ChoiceCombo, C::CurrentSensor, Enc::U16, 7, 0, 0, 2, "4..20 мА", false,
            INT_FIELD(R, CurrentSensorType)},
        {"MomentSensorType", "KTZRPNConfiguringMomentSensorType%1ComboBox", "Наличие и тип", kMomentGroup,
            E::ChoiceCombo, C::MomentSensor, Enc::U16, 8, 0, 0, 0, "4..20 мА", false,
            INT_FIELD(R, MomentSensorType)},
        {"MaxCurrent", "KTZRPNConfiguringMaxCurrent%1Edit", "Макс. допуст. ток при расчете комм. износа, А",
            nullptr, E::Edit, C::None, Enc::U16, 9, 0, 0, 500, nullptr, false, INT_FIELD(R, MaxCurrent)},
        {"K", "KTZRPNConfiguringK%1Edit", "Коэфф-т нагр., до кот. износ не зависит от тока (K)", nullptr,
            E::Edit, C::None, Enc::X01, 10, 0, 1, 0.6, nullptr, false, REAL_FIELD(R, K)},
        {"Nmax", "KTZRPNConfiguringNmax%1Edit", "Мин. значение ресурса при макс. допуст. токе (Nmax)",
            nullptr, E::Edit, C::None, Enc::U32, 11, 0, 0, 220000, nullptr, false, INT_FIELD(R, Nmax)},
        {"N0", "KTZRPNConfiguringN0_%1Edit", "Значение ресурса при нулевом токе (N0)", nullptr, E::Edit,
            C::None, Enc::U32, 13, 0, 0, 500000, nullptr, false, INT_FIELD(R, N0)},
        {"BlockedCurrent", "KTZRPNConfiguringBlockedCurrent%1Edit",
            "Ток обм., при кот. блокируется привод, А", nullptr, E::Edit, C::None, Enc::U16, 15, 0, 0, 500,
            nullptr, false, INT_FIELD(R, BlockedCurrent)},
        {"WarningShkafTemperatureUp", "KTZRPNConfiguringWarningShkafTemperatureUp%1Edit",
            "Макс. допуст. темп., °С", kShkafGroup, E::Edit, C::None, Enc::OffsetBinary16, 16, 0, 0, 60,
            nullptr, false, INT_FIELD(R, WarningShkafTemperatureUp)},
        {"WarningShkafTemperatureDown", "KTZRPNConfiguringWarningShkafTemperatureDown%1Edit",
            "Мин. допуст. темп., °С", kShkafGroup, E::Edit, C::None, Enc::OffsetBinary16, 17, 0, 0, 5,
            nullptr, false, INT_FIELD(R, WarningShkafTemperatureDown)},
        {"IsModeSignalUsed", "KTZRPNConfiguringIsModeSignalUsed%1ComboBox", "Режим управления", kSignalsGroup,
            E::ChoiceCombo, C::YesNo, Enc::Bit, 18, 0, 0, 0, "да", false, INT_FIELD(R, IsModeSignalUsed)},
        {"IsDoorOffSignalUsed", "KTZRPNConfiguringIsDoorOffSignalUsed%1ComboBox",
            "Концевой выключатель двери шкафа", kSignalsGroup, E::ChoiceCombo, C::YesNo, Enc::Bit, 18, 1, 0,
            0, "да", false, INT_FIELD(R, IsDoorOffSignalUsed)},
        {"IsAddSubSignalUsed", "KTZRPNConfiguringIsAddSubSignalUsed%1ComboBox", "«Прибавить», «Убавить»",
            kSignalsGroup, E::ChoiceCombo, C::YesNo, Enc::Bit, 18, 2, 0, 0, "да", false,
            INT_FIELD(R, IsAddSubSignalUsed)},
        {"IsProtectDriveSignalUsed", "KTZRPNConfiguringIsProtectDriveSignalUsed%1ComboBox",
            "Защитный выключатель двигателя привода", kSignalsGroup, E::ChoiceCombo, C::YesNo, Enc::Bit, 18,
            3, 0, 0, "да", false, INT_FIELD(R, IsProtectDriveSignalUsed)},
        {"IsHeatSupplySignalUsed", "KTZRPNConfiguringIsHeatSupplySignalUsed%1ComboBox",
            "Питание цепей обогрева шкафа", kSignalsGroup, E::ChoiceCombo, C::YesNo, Enc::Bit, 18, 4, 0, 0,
            "да", false, INT_FIELD(R, IsHeatSupplySignalUsed)},
        {"IsHandInsertedSignalUsed", "KTZRPNConfiguringIsHandInsertedSignalUsed%1ComboBox",
            "«Вставлена рукоятка ручного переключения»", kSignalsGroup, E::ChoiceCombo, C::YesNo, Enc::Bit,
            18, 5, 0, 0, "нет", false, INT_FIELD(R, IsHandInsertedSignalUsed)},
        {"IsBlockedAddSubSignalUsed", "KTZRPNConfiguringIsBlockedAddSubSignalUsed%1ComboBox",
            "«Блокировка «Прибавить», «Блокировка «Убавить»", kSignalsGroup, E::ChoiceCombo, C::YesNo,
            Enc::Bit, 18, 6, 0, 0, "да", false, INT_FIELD(R, IsBlockedAddSubSignalUsed)},
        {"IsShkafTemperatureSensorUsed", "KTZRPNConfiguringIsShkafTemperatureSensorUsed%1ComboBox", "Наличие",
            kShkafGroup, E::ChoiceCombo, C::YesNo, Enc::Flag, 19, 0, 0, 0, "да", false,
            INT_FIELD(R, IsShkafTemperatureSensorUsed)},
        {"OilTemperatureSensorType", "KTZRPNConfiguringOilTemperatureSensorType%1ComboBox", "Наличие и тип",
            kOilGroup, E::ChoiceCombo, C::OilSensor, Enc::U16, 20, 0, 0, 2, "4..20 мА", false,
            INT_FIELD(R, OilTemperatureSensorType)},
        {"CurrentSensor4mAValue", "KTZRPNConfiguringCurrentSensor4mAValue%1Edit", "Ток для 4 мА, А",
            kCurrentGroup, E::Edit, C::None, Enc::X01, 21, 0, 1, 0.0, nullptr, false,
            REAL_FIELD(R, CurrentSensor4mAValue)},
        {"CurrentSensor20mAValue", "KTZRPNConfiguringCurrentSensor20mAValue%1Edit", "Ток для 20 мА, А",
            kCurrentGroup, E::Edit, C::None, Enc::X01, 22, 0, 1, 20.0, nullptr, false,
            REAL_FIELD(R, CurrentSensor20mAValue)},
        {"MomentSensor4mAValue", "KTZRPNConfiguringMomentSensor4mAValue%1Edit", "Момент для 4 мА, Н/м",
            kMomentGroup, E::Edit, C::None, Enc::X01, 23, 0, 1, 0.0, nullptr, false,
            REAL_FIELD(R, MomentSensor4mAValue)},
        {"MomentSensor20mAValue", "KTZRPNConfiguringMomentSensor20mAValue%1Edit", "Момент для 20 мА, Н/м",
            kMomentGroup, E::Edit, C::None, Enc::X01, 24, 0, 1, 20.0, nullptr, false,
            REAL_FIELD(R, MomentSensor20mAValue)},
        {"OilTemperatureSensor4mAValue", "KTZRPNConfiguringOilTemperatureSensor4mAValue%1Edit",
            "Значение для 4 мА, °С", kOilGroup, E::Edit, C::None, Enc::OffsetBinary16, 25, 0, 0, -50, nullptr,
            false, INT_FIELD(R, OilTemperatureSensor4mAValue)},
        {"OilTemperatureSensor20mAValue", "KTZRPNConfiguringOilTemperatureSensor20mAValue%1Edit",
            "Значение для 20 мА, °С", kOilGroup, E::Edit, C::None, Enc::OffsetBinary16, 26, 0, 0, 150,
            nullptr, false, INT_FIELD(R, OilTemperatureSensor20mAValue)},
        {"OtpSensor4mAValue", "KTZRPNConfiguringOtpSensor4mAValue%1Edit", "Значение для отпайки 1, мА",
            kOtpGroup, E::Edit, C::None, Enc::X001, 27, 0, 2, 4.0, nullptr, false,
            REAL_FIELD(R, OtpSensor4mAValue)},
        {"OtpSensor20mAValue", "KTZRPNConfiguringOtpSensor20mAValue%1Edit", "Значение для отпайки N, мА",
            kOtpGroup, E::Edit, C::None, Enc::X001, 28, 0, 2, 20.0, nullptr, false,
            REAL_FIELD(R, OtpSensor20mAValue)},
        {"DT3HCoeff", "KTZRPNConfiguringDT3HCoeff%1Edit", "Коэфф-т для ДТ3Х", kCurrentGroup, E::Edit, C::None,
            Enc::X001, 29, 0, 2, 5.0, nullptr, false, REAL_FIELD(R, DT3HCoeff)},
    };
    // The row order matches compareDrive's code order except for IsBlockedAddSubSignalUsed and
    // DT3HCoeff. compareDrive skips those two, and controlConfigMismatch numbers them separately
    // as 108 + drive and 111 + drive. A row added here gets no read-back check until compareDrive
    // and its messages are extended.
    return rows;
}
