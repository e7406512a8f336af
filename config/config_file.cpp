/*
 * Builds one table of 165 line specs (kind, label text, editor objectName, choice set, load flag)
 * and drives saving, checking and loading from it. Saving walks the table in order and turns each
 * editor's text into a line, then encodes the lines as Windows-1251 with CR LF. Loading splits the
 * bytes into lines and checks each against the spec at the same index. Only if every line passes
 * are the editor texts and serial number collected. The drive rows come from kDriveLines repeated
 * once per drive, with editor names and choice sets looked up in driveConfigFields by field name.
 */
#include "config/config_file.h"

#include "common/cp1251.h"
#include "config/config_fields.h"
#include "config/number_text.h"

#include <QVector>

namespace {

// Converts this file's UTF-8 literals, which hold Cyrillic text, into QString.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Selects both how lineText writes a line and how linePasses checks it; Contains lines pass when
// their label appears anywhere, so a changing date, serial or version text does not fail them.
enum class LineKind {
    Fixed,     // the whole line equals the text
    Contains,  // the line contains the text (headers, versions)
    Integer,   // text + decimal integer
    Real,      // text + floating-point number
    Choice,    // text + one of the items of a combo box or check box
};

// With load false, configFileEditorTexts skips the line even when it names an editor, so its value
// is written on save but never put back on load.
struct FileLine {
    LineKind kind;
    QString text;     // the whole line (Fixed) or what precedes the value
    QString control;  // the editor written from and loaded into; empty: none
    ChoiceSet choices = ChoiceSet::None;
    bool load = true;
};

const char *const kStarLine = "***********************************************************";
const char *const kDateText = "Время и дата:";
const char *const kSerialHeaderText = "ТЕКУЩАЯ КОНФИГУРАЦИЯ УСТРОЙСТВА КТЗ-РПН С СЕРИЙНЫМ НОМЕРОМ";
const char *const kNotConverted = "***";

// Fixed lines have no editor and are never loaded; linePasses accepts them only on exact equality
// with the text.
FileLine fixed(const char *text)
{
    return {LineKind::Fixed, u(text), QString(), ChoiceSet::None, false};
}

FileLine valued(LineKind kind, const char *text, const QString &control, ChoiceSet choices = ChoiceSet::None)
{
    return {kind, u(text), control, choices, true};
}

// Linear search of the drive fields by name, giving the editor objectName for drive d; an unknown
// name gives an empty control, which loading skips.
QString driveControl(const char *field, int d)
{
    for (const DriveField &f : driveConfigFields())
        if (qstrcmp(f.name, field) == 0) return f.controlName(d);
    return QString();
}

// The 36 lines of drive d, in file order: field, text, kind.
struct DriveLine {
    const char *field;  // nullptr: a fixed line
    const char *text;
    LineKind kind;
};
// Repeated once per drive by buildFileLines: 2 fixed rows plus 34 field rows make the 36. The
// second row has no text because its header carries the drive number.
const DriveLine kDriveLines[] = {
    {nullptr, kStarLine, LineKind::Fixed},
    {nullptr, nullptr, LineKind::Fixed},  // "Данные конфигурации привода N устройства РПН:"
    {"WarningOilTemperatureUp", "Максимально допустимая температура масла в баке, °С = ", LineKind::Integer},
    {"WarningOilTemperatureDown", "Минимально допустимая температура масла в баке, °С = ", LineKind::Integer},
    {"OtpNumber", "Общее число отпаек = ", LineKind::Integer},
    // The unit is the Latin c in these two lines.
    {"MaxSwitchTime", "Максимально допустимое время переключения, c = ", LineKind::Integer},
    {"WarningSwitchTimeUp", "Предупредительный порог времени переключения, c = ", LineKind::Integer},
    {"WarningDriveCurrentUp", "Максимально допустимый ток двигателя, А = ", LineKind::Real},
    {"WarningValMomentUp", "Максимально допустимый момент на валу, Н/м = ", LineKind::Real},
    {"CurrentSensorType", "Признак подключения датчика тока = ", LineKind::Choice},
    {"MomentSensorType", "Признак подключения датчика момента = ", LineKind::Choice},
    {"MaxCurrent", "Максимально допустимый ток при расчете коммутационного износа, А = ", LineKind::Integer},
    {"K", "Коэффициент нагрузки, до которого износ не зависит от тока = ", LineKind::Real},
    {"Nmax", "Минимальное значение ресурса при максимально допустимом токе = ", LineKind::Integer},
    {"N0", "Значение ресурса при нулевом токе = ", LineKind::Integer},
    {"BlockedCurrent", "Ток обмотки, при котором блокируется привод, А = ", LineKind::Integer},
    {"WarningShkafTemperatureUp",
        "Максимально допустимая температура в шкафу привода (блока КТЗ-РПН), °С = ", LineKind::Integer},
    {"WarningShkafTemperatureDown",
        "Минимально допустимая температура в шкафу привода (блока КТЗ-РПН), °С = ", LineKind::Integer},
    {"IsModeSignalUsed", "Наличие сигналов режима управления = ", LineKind::Choice},
    {"IsDoorOffSignalUsed", "Наличие сигнала концевого выключателя двери шкафа = ", LineKind::Choice},
    {"IsAddSubSignalUsed", "Наличие сигналов «Прибавить», «Убавить» = ", LineKind::Choice},
    {"IsProtectDriveSignalUsed",
        "Наличие сигнала защитного выключателя двигателя привода = ", LineKind::Choice},
    {"IsHeatSupplySignalUsed", "Наличие сигнала питания цепей обогрева = ", LineKind::Choice},
    {"IsHandInsertedSignalUsed",
        "Наличие сигнала «Вставлена рукоятка ручного переключения» = ", LineKind::Choice},
    {"IsBlockedAddSubSignalUsed",
        "Наличие сигналов «Блокировка «Прибавить», «Блокировка «Убавить» = ", LineKind::Choice},
    {"IsShkafTemperatureSensorUsed", "Наличие датчика температуры в шкафу привода = ", LineKind::Choice},
    {"OilTemperatureSensorType", "Наличие и тип датчика температуры масла в баке = ", LineKind::Choice},
    {"CurrentSensor4mAValue", "Датчик тока двигателя: значение для 4 мА, А = ", LineKind::Real},
    {"CurrentSensor20mAValue", "Датчик тока двигателя: значение для 20 мА, А = ", LineKind::Real},
    {"MomentSensor4mAValue", "Датчик момента на валу: значение для 4 мА, Н/м = ", LineKind::Real},
    {"MomentSensor20mAValue", "Датчик момента на валу: значение для 20 мА, Н/м = ", LineKind::Real},
    {"OilTemperatureSensor4mAValue",
        "Датчик температуры масла в баке: значение для 4 мА, °С = ", LineKind::Integer},
    {"OilTemperatureSensor20mAValue",
        "Датчик температуры масла в баке: значение для 20 мА, °С = ", LineKind::Integer},
    {"OtpSensor4mAValue",
        "Датчик номера отпайки: значение тока, соответствующее отпайке 1, мА = ", LineKind::Real},
    {"OtpSensor20mAValue",
        "Датчик номера отпайки: значение тока, соответствующее отпайке N, мА = ", LineKind::Real},
    {"DT3HCoeff", "Коэффициент преобразования тока для датчика ДТ3Х = ", LineKind::Real},
};

// Same name lookup as driveControl but for the choice set, which linePasses uses to check a Choice
// line's value; an unknown name gives ChoiceSet::None.
ChoiceSet driveChoices(const char *field)
{
    for (const DriveField &f : driveConfigFields())
        if (qstrcmp(f.name, field) == 0) return f.choices;
    return ChoiceSet::None;
}

// The order here is both file order and index order: kConfigFileSerialLine (7) and the cases for
// indices 0 and 1 in lineText depend on it. There are 48 lines up to the air temperature sensor
// line and 9 after the drives, so reaching 165 takes 108 drive lines, three drives of 36.
QVector<FileLine> buildFileLines()
{
    using K = LineKind;
    const auto c = [](const char *name) { return QString::fromLatin1(name); };
    QVector<FileLine> lines;
    lines << FileLine {K::Contains, u(kDateText), QString(), ChoiceSet::None, false}
          << FileLine {K::Contains, u(kSerialHeaderText), c("KTZRPNSerialNumberEdit"), ChoiceSet::None, false}
          << fixed(kStarLine) << fixed(kStarLine) << fixed("КОНФИГУРАЦИЯ УСТРОЙСТВА:")
          << fixed("Параметры устройства:");
    // The device type is written to the file, but load false keeps loading from overwriting that
    // edit.
    FileLine type = valued(K::Integer, "Тип устройства (9 - КТЗ-РПН) = ", c(kDeviceTypeEditName));
    type.load = false;
    lines << type << valued(K::Integer, "Серийный номер устройства = ", c("KTZRPNSerialNumberEdit"))
          << FileLine {K::Contains, u("Дата производства устройства = "), QString(), ChoiceSet::None, false}
          << FileLine {K::Contains, u("Версия протокола = "), c(kProgramVersionEditName), ChoiceSet::None,
                 false}
          << valued(K::Contains, "Версия прошивки = ", c(kProgramVersionNameEditName)) << fixed(kStarLine)
          << fixed("Параметры RS485:")
          << valued(K::Integer, "Адрес устройства в сети Модбас = ", c("KTZRPNModbusAddressComboBox"))
          << valued(K::Integer, "Скорость интерфейса RS485, бод = ", c("KTZRPNRS485SpeedComboBox"))
          << valued(K::Choice, "Четность для интерфейса RS485 = ", c("KTZRPNRS485ParityComboBox"),
                 ChoiceSet::Parity)
          << valued(K::Integer, "Количество бит данных = ", c("KTZRPNDataBitsEdit"))
          << valued(K::Integer, "Количество стоповых бит = ", c("KTZRPNStopBitsEdit")) << fixed(kStarLine)
          << fixed("Параметры Ethernet:");
    // The byte lines go to editors named by index, e.g. i = 2 gives KTZRPNByte2IPAddressEdit.
    static const char *const kIp[] = {"IP-адрес - 0-й байт = ", "IP-адрес - 1-й байт = ",
        "IP-адрес - 2-й байт = ", "IP-адрес - 3-й байт = "};
    static const char *const kMask[] = {"Маска подсети - 0-й байт = ", "Маска подсети - 1-й байт = ",
        "Маска подсети - 2-й байт = ", "Маска подсети - 3-й байт = "};
    static const char *const kMac[] = {
        "MAC-адрес - 0-й байт = ", "MAC-адрес - 1-й байт = ", "MAC-адрес - 2-й байт = ",
        "MAC-адрес - 3-й байт = ", "MAC-адрес - 4-й байт = ", "MAC-адрес - 5-й байт = "};
    for (int i = 0; i < 4; ++i)
        lines << valued(K::Integer, kIp[i], QStringLiteral("KTZRPNByte%1IPAddressEdit").arg(i));
    for (int i = 0; i < 4; ++i)
        lines << valued(K::Integer, kMask[i], QStringLiteral("KTZRPNByte%1SubnetMaskEdit").arg(i));
    for (int i = 0; i < 6; ++i)
        lines << valued(K::Integer, kMac[i], QStringLiteral("KTZRPNByte%1MACAddressEdit").arg(i));
    lines << valued(K::Integer, "Порт = ", c("KTZRPNEthernetPortEdit"))
          << valued(K::Choice, "Использовать DHCP по возможности = ", c("KTZRPNUseDHCPCheckBox"),
                 ChoiceSet::YesNo)
          << fixed(kStarLine) << fixed("Другие параметры:")
          << valued(K::Choice,
                 "Учитывать переход на летнее/зимнее время = ", c("KTZRPNUseWinterSummerTimeCheckBox"),
                 ChoiceSet::YesNo);
    // Four star lines separate the device part from the control part.
    for (int i = 0; i < 4; ++i) lines << fixed(kStarLine);
    lines << fixed("КОНФИГУРАЦИЯ ФУНКЦИЙ КОНТРОЛЯ:")
          << valued(K::Choice,
                 "Количество приводов устройства РПН = ", c("KTZRPNConfiguringDrivesNumberComboBox"),
                 ChoiceSet::DrivesNumber)
          << valued(K::Choice, "Тип трансформатора (1 - однофазный, 3 - трехфазный) = ",
                 c("KTZRPNConfiguringPhaseNumberComboBox"), ChoiceSet::PhaseNumber)
          << valued(K::Choice, "Наличие датчика температуры в шкафу блока КТЗ-РПН = ",
                 c("KTZRPNConfiguringIsBlockTemperatureSensorUsedComboBox"), ChoiceSet::YesNo)
          << valued(K::Choice, "Наличие датчика температуры окружающей среды = ",
                 c("KTZRPNConfiguringIsAirTemperatureSensorUsedComboBox"), ChoiceSet::YesNo);
    for (int d = 0; d < kConfigDriveCount; ++d) {
        for (const DriveLine &l : kDriveLines) {
            if (!l.field) {
                // The null-text row becomes the drive header, numbered from 1, so d = 0 writes
                // drive 1.
                lines << FileLine {K::Fixed,
                    l.text ? u(l.text) : u("Данные конфигурации привода %1 устройства РПН:").arg(d + 1),
                    QString(), ChoiceSet::None, false};
                continue;
            }
            lines << valued(l.kind, l.text, driveControl(l.field, d), driveChoices(l.field));
        }
    }
    lines << fixed(kStarLine) << fixed("Коэффициенты для калибровки токов:")
          << valued(K::Real, "Коэффициент А фаза А = ", c("KTZRPNConfiguringCoefAPhaseAEdit"))
          << valued(K::Real, "Коэффициент А фаза В = ", c("KTZRPNConfiguringCoefAPhaseBEdit"))
          << valued(K::Real, "Коэффициент А фаза С = ", c("KTZRPNConfiguringCoefAPhaseCEdit"))
          << valued(K::Real, "Коэффициент В фаза А = ", c("KTZRPNConfiguringCoefBPhaseAEdit"))
          << valued(K::Real, "Коэффициент В фаза В = ", c("KTZRPNConfiguringCoefBPhaseBEdit"))
          << valued(K::Real, "Коэффициент В фаза С = ", c("KTZRPNConfiguringCoefBPhaseCEdit"))
          << valued(K::Real, "Коэффициент преобразования при измерении главных токов = ",
                 c("KTZRPNConfiguringCurrentCoeffEdit"));
    return lines;
}

// Built on the first call and kept for the program's lifetime; the assertion ties the table to
// kConfigFileLineCount, which configFileLinesOf uses to stop reading.
const QVector<FileLine> &fileLines()
{
    static const QVector<FileLine> lines = buildFileLines();
    Q_ASSERT(lines.size() == kConfigFileLineCount);
    return lines;
}

// Reformats an integer editor's text through the same parser that the load check uses; text that
// does not parse is written as "***".
QString integerText(const QString &editor)
{
    qint64 v = 0;
    return parseEditorInteger(editor, &v) ? QString::number(v) : u(kNotConverted);
}

// A real is rounded by formatRounded to 3 decimals; text that does not parse is written as "***",
// as for integers.
QString realText(const QString &editor)
{
    double v = 0;
    return parseEditorDouble(editor, &v) ? formatRounded(v, 3) : u(kNotConverted);
}

// index picks out the two header lines; texts.value gives an empty string for a control that is
// not in the map.
QString lineText(const FileLine &l, int index, const EditorTexts &texts, const QString &dateTimeText)
{
    const QString editor = texts.value(l.control);
    switch (l.kind) {
    case LineKind::Fixed:
        return l.text;
    case LineKind::Contains:
        // The two headers' check leaves out the blank after their text.
        if (index == 0) return l.text + QLatin1Char(' ') + dateTimeText;
        // The serial header puts the serial edit's text between a blank and a colon.
        if (index == 1) return l.text + QLatin1Char(' ') + editor + QLatin1Char(':');
        // A Contains line without an editor, the production date line, gets a fixed text after its
        // label.
        if (l.control.isEmpty()) return l.text + QStringLiteral("01.09.2016");
        return l.text + editor;
    case LineKind::Integer:
        return l.text + integerText(editor);
    case LineKind::Real:
        return l.text + realText(editor);
    case LineKind::Choice:
        // Choice lines fall through to the label plus the editor's text unchanged; on load that
        // text has to equal one of the set's item texts.
        break;
    }
    return l.text + editor;
}

// What follows the line's text; false when the line does not contain it.
bool valueOf(const FileLine &l, const QString &line, QString *value)
{
    // The label may sit anywhere in the line, and the value is everything after its first
    // occurrence, e.g. "Порт = 502" gives "502".
    const int at = int(line.indexOf(l.text));
    if (at < 0) return false;
    *value = line.mid(at + l.text.size());
    return true;
}

// Integer and real lines need their label and a value that parses; a Choice line must equal the
// label plus one item text exactly, so any extra character fails it.
bool linePasses(const FileLine &l, const QString &line)
{
    QString value;
    switch (l.kind) {
    case LineKind::Fixed:
        return line == l.text;
    case LineKind::Contains:
        return line.contains(l.text);
    case LineKind::Integer: {
        qint64 unused = 0;
        return valueOf(l, line, &value) && parseEditorInteger(value, &unused);
    }
    case LineKind::Real: {
        double unused = 0;
        // The value is normalised before parsing, as configFileEditorTexts normalises it before
        // loading, so the check sees the same text the editor will get.
        return valueOf(l, line, &value) && parseEditorDouble(normaliseDecimalSeparator(value), &unused);
    }
    case LineKind::Choice:
        for (const ChoiceItem &item : choiceItems(l.choices))
            if (line == l.text + item.text) return true;
        return false;
    }
    return false;
}

}  // namespace

// Writes one output line per spec line in table order, so the result has exactly as many lines as
// the table.
QStringList configFileLines(const EditorTexts &texts, const QString &dateTimeText)
{
    QStringList out;
    const QVector<FileLine> &lines = fileLines();
    for (int i = 0; i < lines.size(); ++i) out << lineText(lines[i], i, texts, dateTimeText);
    return out;
}

QString configFileDateTimeText(const QDateTime &now)
{
    // The short date and long time of a Russian system, whatever this one's locale.
    return now.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
}

// Every line, the last included, gets CR LF, so configFileLinesOf reads back the same count with
// no trailing empty line.
QByteArray configFileBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) bytes += toCp1251(line) + "\r\n";
    return bytes;
}

// For example, "a\r\nb\nc" gives "a", "b", "c", while "a\n\nb" gives an empty middle line, which
// then fails its check.
QStringList configFileLinesOf(const QByteArray &bytes)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines << fromCp1251(bytes.mid(start, i - start));
        // A CR directly followed by LF counts as one line end; a lone CR or a lone LF each end a
        // line too.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
        // Lines after the last checked one are ignored.
        if (lines.size() == kConfigFileLineCount) return lines;
    }
    // Text after the final line end becomes one last line; bytes ending in a line end add none.
    if (start < n) lines << fromCp1251(bytes.mid(start));
    return lines;
}

// Stops at the first failure: 100 lines that all pass give 100, the index of the first missing
// line.
int firstDamagedConfigLine(const QStringList &lines)
{
    const QVector<FileLine> &spec = fileLines();
    for (int i = 0; i < spec.size(); ++i)
        if (i >= lines.size() || !linePasses(spec[i], lines[i])) return i;
    return -1;
}

EditorTexts configFileEditorTexts(const QStringList &lines)
{
    EditorTexts texts;
    const QVector<FileLine> &spec = fileLines();
    // Lines are matched to the table by position, which firstDamagedConfigLine has already
    // checked.
    for (int i = 0; i < spec.size() && i < lines.size(); ++i) {
        const FileLine &l = spec[i];
        QString value;
        // Only lines that name an editor, have load set and contain their label contribute a text.
        if (!l.load || l.control.isEmpty() || !valueOf(l, lines[i], &value)) continue;
        texts.insert(l.control, l.kind == LineKind::Real ? normaliseDecimalSeparator(value) : value);
    }
    return texts;
}

// lines.value gives an empty string for a missing line, whose label then is not found, so the
// result stays 0.
qint64 configFileSerialNumber(const QStringList &lines)
{
    QString value;
    qint64 serial = 0;
    if (valueOf(fileLines()[kConfigFileSerialLine], lines.value(kConfigFileSerialLine), &value))
        parseEditorInteger(value, &serial);
    return serial;
}

// Day, month, hour, minute and second are written without zero padding, after the serial number in
// decimal.
QString proposedConfigFileName(qint64 serialNumber, const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("КТЗ-РПН%1 - конфигурация от %2-%3-%4, %5-%6-%7.txt")
        .arg(serialNumber)
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

// damagedLine decides everything: the texts and serial number are only filled when every line
// passes, and stay empty and 0 otherwise.
ConfigFileVerdict readConfigFile(const QByteArray &bytes)
{
    ConfigFileVerdict verdict;
    const QStringList lines = configFileLinesOf(bytes);
    verdict.damagedLine = firstDamagedConfigLine(lines);
    if (verdict.damagedLine >= 0) return verdict;
    verdict.texts = configFileEditorTexts(lines);
    verdict.serialNumber = configFileSerialNumber(lines);
    return verdict;
}
