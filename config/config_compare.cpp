/*
 * Finds the first field where the sent copy of a configuration differs from the copy read back,
 * reports it as a mismatch code, and turns a code into its Russian message. deviceConfigMismatch
 * and controlConfigMismatch walk the records in a fixed order and return the first differing code
 * or kNoConfigMismatch. The two message functions map those same codes back, so each code a check
 * can return must keep its text at the matching place. compareDrive numbers the per-drive fields
 * with a counter that a macro advances, and Differs decides what counts as a difference.
 */
#include "config/config_compare.h"

namespace {

// Drive fields in the order of their codes 5..36 (drive 1).
template<class F>
int compareDrive(const DriveConfig &s, const DriveConfig &r, F differs)
{
    // k holds the code of the field under test. Each KTZ_CHECK returns k on a difference and
    // otherwise advances it by one, so codes follow the line order below. Inserting, removing or
    // moving a line renumbers every later field, and the drive[] message table in
    // controlMismatchMessage must then change in step.
    int k = 5;
#define KTZ_CHECK(field)                                                                                     \
    if (differs(s.field, r.field)) return k;                                                                 \
    ++k;
    // There are 32 checks, coded 5 for the first through 36 for the last. For example, K is the
    // eleventh line, so it reports 15.
    KTZ_CHECK(WarningOilTemperatureUp)
    KTZ_CHECK(WarningOilTemperatureDown)
    KTZ_CHECK(OtpNumber)
    KTZ_CHECK(MaxSwitchTime)
    KTZ_CHECK(WarningSwitchTimeUp)
    KTZ_CHECK(WarningDriveCurrentUp)
    KTZ_CHECK(WarningValMomentUp)
    KTZ_CHECK(CurrentSensorType)
    KTZ_CHECK(MomentSensorType)
    KTZ_CHECK(MaxCurrent)
    KTZ_CHECK(K)
    KTZ_CHECK(Nmax)
    KTZ_CHECK(N0)
    KTZ_CHECK(BlockedCurrent)
    KTZ_CHECK(WarningShkafTemperatureUp)
    KTZ_CHECK(WarningShkafTemperatureDown)
    KTZ_CHECK(IsModeSignalUsed)
    KTZ_CHECK(IsDoorOffSignalUsed)
    KTZ_CHECK(IsAddSubSignalUsed)
    KTZ_CHECK(IsProtectDriveSignalUsed)
    KTZ_CHECK(IsHeatSupplySignalUsed)
    KTZ_CHECK(IsHandInsertedSignalUsed)
    KTZ_CHECK(IsShkafTemperatureSensorUsed)
    KTZ_CHECK(OilTemperatureSensorType)
    KTZ_CHECK(CurrentSensor4mAValue)
    KTZ_CHECK(CurrentSensor20mAValue)
    KTZ_CHECK(MomentSensor4mAValue)
    KTZ_CHECK(MomentSensor20mAValue)
    KTZ_CHECK(OilTemperatureSensor4mAValue)
    KTZ_CHECK(OilTemperatureSensor20mAValue)
    KTZ_CHECK(OtpSensor4mAValue)
    KTZ_CHECK(OtpSensor20mAValue)
#undef KTZ_CHECK
    return kNoConfigMismatch;
}

// Scaled values are compared as the stored floats, exactly.
struct Differs {
    // The template lets one comparison serve both the integer and the float members of a drive.
    // Any tolerance for floats would have to be added here.
    template<class T>
    bool operator()(T a, T b) const
    {
        return a != b;
    }
};

// Puts the common Russian opening before a message tail. The tail is read as UTF-8 and may still
// hold a %1 that the caller fills with arg().
QString mismatch(const char *what)
{
    return QStringLiteral("Обнаружено несовпадение значений для ") + QString::fromUtf8(what);
}

}  // namespace

// Returns the code of the first differing field, checked in the order of the device table. Codes
// 1..7 are never returned, and the address bytes use 14..27.
int deviceConfigMismatch(const DeviceConfig &s, const DeviceConfig &r)
{
    if (s.DeviceSerialNumber != r.DeviceSerialNumber) return 0;
    if (s.UseWinterSummerTime != r.UseWinterSummerTime) return 8;
    if (s.ModbusDeviceAddress != r.ModbusDeviceAddress) return 9;
    if (s.RS485Speed != r.RS485Speed) return 10;
    if (s.RS485Parity != r.RS485Parity) return 11;
    if (s.RS485DataBits != r.RS485DataBits) return 12;
    if (s.RS485StopBits != r.RS485StopBits) return 13;
    // MAC bytes are checked from byte 5 down, as the table lists them, and numbered 19 - b. Byte 5
    // gives 14 and byte 0 gives 19.
    for (int b = 5; b >= 0; --b)
        if (s.EthernetMACAddressByte[b] != r.EthernetMACAddressByte[b]) return 19 - b;
    // IP bytes are numbered 23 - b: byte 3 gives 20 and byte 0 gives 23.
    for (int b = 3; b >= 0; --b)
        if (s.EthernetIPAddressByte[b] != r.EthernetIPAddressByte[b]) return 23 - b;
    // Subnet mask bytes are numbered 27 - b: byte 3 gives 24 and byte 0 gives 27.
    for (int b = 3; b >= 0; --b)
        if (s.EthernetSubnetMaskByte[b] != r.EthernetSubnetMaskByte[b]) return 27 - b;
    if (s.EthernetPortNumber != r.EthernetPortNumber) return 28;
    if (s.UseDHCP != r.UseDHCP) return 29;
    return kNoConfigMismatch;
}

// Checks the unit fields, then each drive in full, then the coefficients. When two fields differ,
// the one earlier in this walk is reported even if its code is higher: a drive's DT3HCoeff (111 +
// d) wins over CoefAPhaseA (101).
int controlConfigMismatch(const ControlConfig &s, const ControlConfig &r)
{
    if (s.DrivesNumber != r.DrivesNumber) return 1;
    if (s.PhaseNumber != r.PhaseNumber) return 2;
    if (s.IsBlockTemperatureSensorUsed != r.IsBlockTemperatureSensorUsed) return 3;
    if (s.IsAirTemperatureSensorUsed != r.IsAirTemperatureSensorUsed) return 4;
    for (int d = 0; d < kConfigDriveCount; ++d) {
        // Each drive's codes are shifted by 32 per drive index. K of drive index 1 gives 32 + 15 =
        // 47.
        const int k = compareDrive(s.Drive[d], r.Drive[d], Differs());
        if (k != kNoConfigMismatch) return 32 * d + k;
        // These two drive fields are outside compareDrive's numbering. They take their own codes,
        // 108 + d and 111 + d, one per drive index, and are checked right after that drive's other
        // fields.
        if (s.Drive[d].IsBlockedAddSubSignalUsed != r.Drive[d].IsBlockedAddSubSignalUsed) return 108 + d;
        if (s.Drive[d].DT3HCoeff != r.Drive[d].DT3HCoeff) return 111 + d;
    }
    // The phase coefficients and CurrentCoeff are compared as exact floats, like the scaled drive
    // fields.
    if (s.CoefAPhaseA != r.CoefAPhaseA) return 101;
    if (s.CoefBPhaseA != r.CoefBPhaseA) return 102;
    if (s.CoefAPhaseB != r.CoefAPhaseB) return 103;
    if (s.CoefBPhaseB != r.CoefBPhaseB) return 104;
    if (s.CoefAPhaseC != r.CoefAPhaseC) return 105;
    if (s.CoefBPhaseC != r.CoefBPhaseC) return 106;
    if (s.CurrentCoeff != r.CurrentCoeff) return 107;
    return kNoConfigMismatch;
}

// Maps the codes of deviceConfigMismatch to messages. The address byte codes are handled after the
// switch because their text carries the byte index.
QString deviceMismatchMessage(int code)
{
    switch (code) {
    case 0:
        return mismatch("серийного номера устройства.");
    case 8:
        return mismatch("признака перехода на летнее/зимнее время.");
    case 9:
        return mismatch("адреса Модбас.");
    case 10:
        return mismatch("скорости интерфейса RS-485.");
    case 11:
        return mismatch("признака четности интерфейса RS-485.");
    case 12:
        return mismatch("числа бит данных интерфейса RS-485.");
    case 13:
        return mismatch("числа стоповых бит интерфейса RS-485.");
    case 28:
        return mismatch("номера порта Ethernet.");
    case 29:
        return mismatch("признака использования протокола DHCP.");
    default:
        break;
    }
    // The byte index is recovered by the same subtraction that produced the code: code 14 gives
    // byte 5 and code 19 gives byte 0.
    if (code >= 14 && code <= 19) return mismatch("%1-го байта MAC-адреса.").arg(19 - code);
    if (code >= 20 && code <= 23) return mismatch("%1-го байта IP-адреса.").arg(23 - code);
    if (code >= 24 && code <= 27) return mismatch("%1-го байта маски подсети.").arg(27 - code);
    return QString();
}

// Maps the codes of controlConfigMismatch to messages through three tables, each indexed from the
// first code of its range.
QString controlMismatchMessage(int code)
{
    // Holds one tail per compareDrive check, in the same order, indexed by (code - 5) % 32. Adding
    // a drive check without adding its tail here would shift every later message.
    static const char *const drive[] = {
        "максимально допустимой температуры масла в баке.",
        "минимально допустимой температуры масла в баке.",
        "общего числа отпаек.",
        "максимально допустимого времени переключения.",
        "предупредительного порога времени переключения.",
        "максимально допустимого тока двигателя.",
        "максимально допустимого момента на валу.",
        "признака подключения датчика тока.",
        "признака подключения датчика момента.",
        "максимально допустимого тока при расчете коммутационного износа.",
        "коэффициента нагрузки, до которого износ не зависит от тока.",
        "минимального значения ресурса при максимально допустимом токе.",
        "значения ресурса при нулевом токе.",
        "тока обмотки, при котором блокируется привод.",
        "максимально допустимой температуры в шкафу привода (блока КТЗ-РПН).",
        "минимально допустимой температуры в шкафу привода (блока КТЗ-РПН).",
        "признака наличия сигналов режима управления.",
        "признака наличия сигнала концевого выключателя двери шкафа.",
        "признака наличия сигналов «Прибавить», «Убавить».",
        "признака наличия сигнала защитного выключателя двигателя привода.",
        "признака наличия сигнала питания цепей обогрева.",
        "признака наличия сигнала «Вставлена рукоятка ручного переключения».",
        "признака наличия датчика температуры в шкафу привода.",
        "признака наличия и типа датчика температуры масла в баке.",
        "датчика тока двигателя: значение для 4 мА.",
        "датчика тока двигателя: значение для 20 мА.",
        "датчика момента на валу: значение для 4 мА.",
        "датчика момента на валу: значение для 20 мА.",
        "датчика температуры масла в баке: значение для 4 мА.",
        "датчика температуры масла в баке: значение для 20 мА.",
        "датчика номера отпайки: значение тока, соответствующее отпайке 1.",
        "датчика номера отпайки: значение тока, соответствующее отпайке N.",
    };
    // Holds the tails for codes 1..4, indexed by code - 1, in the order the unit fields are
    // checked.
    static const char *const unit[] = {
        "количества приводов устройства РПН.",
        "типа трансформатора.",
        "признака наличия датчика температуры в шкафу блока КТЗ-РПН.",
        "признака наличия датчика температуры окружающей среды.",
    };
    // Holds the tails for codes 101..107, indexed by code - 101. The seventh entry belongs to
    // CurrentCoeff.
    static const char *const coefficients[] = {
        "коэффициента А фазы А.",
        "коэффициента В фазы А.",
        "коэффициента А фазы В.",
        "коэффициента В фазы В.",
        "коэффициента А фазы С.",
        "коэффициента В фазы С.",
        "коэффициента преобразования при измерении главных токов.",
    };
    // With drive codes 32 * d + k, the range 5..100 covers three drive indexes. For code 47, (47 -
    // 5) % 32 = 10 picks the K message, so the text never names the drive.
    if (code >= 1 && code <= 4) return mismatch(unit[code - 1]);
    // The same message serves the three drives (k, k + 32, k + 64).
    if (code >= 5 && code <= 100) return mismatch(drive[(code - 5) % 32]);
    if (code >= 101 && code <= 107) return mismatch(coefficients[code - 101]);
    // Every drive index shares one message for the blocked add/sub flag, and another for
    // DT3HCoeff.
    if (code >= 108 && code <= 110)
        return mismatch("признака наличия сигналов «Блокировка «Прибавить», «Блокировка «Убавить».");
    if (code >= 111 && code <= 113) return mismatch("коэффициента преобразования тока для датчика ДТ3Х");
    // Any code outside these ranges gives an empty string, including kNoConfigMismatch (-1).
    return QString();
}
