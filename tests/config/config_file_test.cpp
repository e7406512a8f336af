// The configuration text file: the lines written from the editors, the bytes, the line check
// and the texts loaded back, under both decimal separators.
#include "common/cp1251.h"
#include "config/config_file.h"
#include "config/number_text.h"
#include "tests/config/locale_param.h"

#include <functional>

namespace {

// Turns a UTF-8 literal into a QString, so the Cyrillic expected lines compare equal to the text
// the writer produces.
QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Each test runs once per locale; the expected reals go through local() and are compared with the
// same helper's output, so they match whichever decimal separator is active.
class ConfigFile : public LocaleTest
{
protected:
    // Starts from the default device and control texts and then overrides the fields the tests
    // check by position. insert replaces an existing key, so these values win over the defaults.
    static EditorTexts editorTexts()
    {
        EditorTexts texts = deviceConfigTexts(defaultDeviceConfig());
        texts.insert(controlConfigTexts(defaultControlConfig()));
        texts.insert(QStringLiteral("KTZRPNDeviceTypeEdit"), QStringLiteral("9"));
        texts.insert(QStringLiteral("KTZRPNProgramVersionEdit"), QStringLiteral("1.04"));
        texts.insert(QStringLiteral("KTZRPNSerialNumberEdit"), QStringLiteral("12255420"));
        texts.insert(QStringLiteral("KTZRPNProgramVersionNameEdit"), u("КТЗ-РПН ПО 1.04"));
        texts.insert(QStringLiteral("KTZRPNConfiguringK1Edit"), local("0.6"));
        texts.insert(QStringLiteral("KTZRPNConfiguringCoefAPhaseBEdit"), local("1.0005"));
        return texts;
    }
};
INSTANTIATE_TEST_SUITE_P(
    Locales, ConfigFile, ::testing::Values(TestLocale::Russian, TestLocale::C), localeName);

TEST_P(ConfigFile, SavedLinesSitAtTheirPositionsAndLoadBack)
{
    const EditorTexts texts = editorTexts();
    const QStringList lines = configFileLines(texts, QStringLiteral("07.03.2016 9:05:41"));
    ASSERT_EQ(lines.size(), kConfigFileLineCount);
    const QPair<int, QString> expected[] = {
        {0, u("Время и дата: 07.03.2016 9:05:41")},
        {1, u("ТЕКУЩАЯ КОНФИГУРАЦИЯ УСТРОЙСТВА КТЗ-РПН С СЕРИЙНЫМ НОМЕРОМ 12255420:")},
        {2, QString(59, QLatin1Char('*'))},
        {7, u("Серийный номер устройства = 12255420")},
        {8, u("Дата производства устройства = 01.09.2016")},
        {10, u("Версия прошивки = КТЗ-РПН ПО 1.04")},
        {15, u("Четность для интерфейса RS485 = нет")},
        {34, u("Порт = 512")},
        {35, u("Использовать DHCP по возможности = да")},
        {44, u("Количество приводов устройства РПН = 1")},
        {49, u("Данные конфигурации привода 1 устройства РПН:")},
        {53, u("Максимально допустимое время переключения, c = 10")},
        {48 + 36 + 12, u("Коэффициент нагрузки, до которого износ не зависит от тока = ") + local("0.6")},
        {48 + 72 + 1, u("Данные конфигурации привода 3 устройства РПН:")},
        {159, u("Коэффициент А фаза В = ") + local("1.001")},
        {164, u("Коэффициент преобразования при измерении главных токов = 200")},
    };
    for (const auto &[at, text] : expected) EXPECT_EQ(lines[at], text) << "line " << at;

    // Every line ends in CRLF, the last one too, so the CRLF count equals the line count. The
    // first line decodes from cp1251 back to the same text.
    const QByteArray bytes = configFileBytes(lines);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), kConfigFileLineCount);
    EXPECT_EQ(fromCp1251(bytes.left(bytes.indexOf('\r'))), lines[0]);

    // damagedLine is -1 when every line passed the check.
    const ConfigFileVerdict verdict = readConfigFile(bytes);
    ASSERT_EQ(verdict.damagedLine, -1);
    EXPECT_EQ(verdict.serialNumber, 12255420);
    // Every editor of both blocks comes back; the device type and protocol version do not.
    for (const QString &name : deviceControlNames() + controlControlNames()) {
        // Texts that parse as numbers are compared within 0.0005, because reals are rounded in the
        // file. Any other text, such as a combo item, must come back unchanged.
        double written = 0, loaded = 0;
        if (parseEditorDouble(texts.value(name), &written) &&
            parseEditorDouble(verdict.texts.value(name), &loaded))
            EXPECT_NEAR(loaded, written, 0.0005) << name.toStdString();
        else
            EXPECT_EQ(verdict.texts.value(name), texts.value(name)) << name.toStdString();
    }
    EXPECT_EQ(verdict.texts.value(QStringLiteral("KTZRPNProgramVersionNameEdit")), u("КТЗ-РПН ПО 1.04"));
    EXPECT_FALSE(verdict.texts.contains(QStringLiteral("KTZRPNDeviceTypeEdit")));
    EXPECT_FALSE(verdict.texts.contains(QStringLiteral("KTZRPNProgramVersionEdit")));
}

TEST_P(ConfigFile, FirstDamagedLineIsFound)
{
    // The free text "now" in the timestamp still passes the check, because good is expected to
    // give -1.
    const QStringList good = configFileLines(editorTexts(), QStringLiteral("now"));
    struct Case {
        const char *what;
        std::function<void(QStringList &)> damage;
        int line;
    };
    const Case cases[] = {
        {"letter after the port", [](QStringList &l) { l[34] += QLatin1Char('x'); }, 34},
        {"a word missing", [](QStringList &l) { l[7].remove(u(" устройства")); }, 7},
        {"100 lines", [](QStringList &l) { l = l.mid(0, 100); }, 100},
        {"nothing", [](QStringList &l) { l.clear(); }, 0},
        {"a parity that is no item", [](QStringList &l) { l[15] += u("н"); }, 15},
        {"drive 3 numbered 2", [](QStringList &l) { l[121].replace(QLatin1Char('3'), QLatin1Char('2')); },
            121},
        {"Cyrillic с in the switch time", [](QStringList &l) { l[53 + 36].replace(u(", c ="), u(", с =")); },
            89},
        {"an empty real", [](QStringList &l) { l[160] = u("Коэффициент А фаза С = "); }, 160},
        {"a blank after a fixed line", [](QStringList &l) { l[12] += QLatin1Char(' '); }, 12},
    };
    EXPECT_EQ(firstDamagedConfigLine(good), -1);
    for (const Case &c : cases) {
        QStringList lines = good;
        c.damage(lines);
        EXPECT_EQ(firstDamagedConfigLine(lines), c.line) << c.what;
        // Only the first damage counts.
        if (lines.size() == kConfigFileLineCount && c.line < 164) {
            lines[164] = QStringLiteral("x");
            EXPECT_EQ(firstDamagedConfigLine(lines), c.line) << c.what;
        }
    }
}

TEST_P(ConfigFile, EditorTextsThatDoNotConvert)
{
    EditorTexts texts = editorTexts();
    // 65536 has no room in 16 bits, and "19a" and "abc" do not parse. All three reach the writer
    // unchanged.
    texts.insert(QStringLiteral("KTZRPNEthernetPortEdit"), QStringLiteral("65536"));
    texts.insert(QStringLiteral("KTZRPNConfiguringOtpNumber0Edit"), QStringLiteral("19a"));
    texts.insert(QStringLiteral("KTZRPNConfiguringK0Edit"), QStringLiteral("abc"));
    const QStringList lines = configFileLines(texts, QString());
    // The port is written as typed, while the unparsable tap count and K become "***". The check
    // passes 65536, so the first damaged line is 52, the "***" tap count, and not the port on 34.
    EXPECT_EQ(lines[34], u("Порт = 65536"));
    EXPECT_EQ(lines[52], u("Общее число отпаек = ***"));
    EXPECT_EQ(lines[60], u("Коэффициент нагрузки, до которого износ не зависит от тока = ***"));
    EXPECT_EQ(firstDamagedConfigLine(lines), 52);
    // 65536 passes the line check; the register's coding refuses it when it is sent.
    texts.insert(QStringLiteral("KTZRPNConfiguringOtpNumber0Edit"), QStringLiteral("19"));
    texts.insert(QStringLiteral("KTZRPNConfiguringK0Edit"), local("0.6"));
    const ConfigFileVerdict verdict = readConfigFile(configFileBytes(configFileLines(texts, QString())));
    ASSERT_EQ(verdict.damagedLine, -1);
    EXPECT_FALSE(encodeDeviceTexts(verdict.texts).ok);
    EXPECT_TRUE(encodeControlTexts(verdict.texts).ok);
}

TEST_P(ConfigFile, RealsWithTheOtherSeparatorLoad)
{
    // Overwrites two reals with the other locale's separator; the loader hands both back with this
    // locale's separator.
    QStringList lines = configFileLines(editorTexts(), QString());
    lines[60] = u("Коэффициент нагрузки, до которого износ не зависит от тока = ") + foreign("0.6");
    lines[158] = u("Коэффициент А фаза А = ") + foreign("1.25");
    const ConfigFileVerdict verdict = readConfigFile(configFileBytes(lines));
    ASSERT_EQ(verdict.damagedLine, -1);
    EXPECT_EQ(verdict.texts.value(QStringLiteral("KTZRPNConfiguringK0Edit")), local("0.6"));
    EXPECT_EQ(verdict.texts.value(QStringLiteral("KTZRPNConfiguringCoefAPhaseAEdit")), local("1.25"));
}

TEST(ConfigFileBytes, LineEndsAndLinesAfterTheLastAreIgnored)
{
    // Empty editor texts still give the full set of lines.
    const QStringList lines = configFileLines(EditorTexts(), QString());
    QByteArray bytes = configFileBytes(lines);
    bytes.replace("\r\n", "\n");
    EXPECT_EQ(configFileLinesOf(bytes), lines);
    // Lines after the expected count are dropped, even an unterminated one.
    EXPECT_EQ(configFileLinesOf(bytes + "extra\r\nmore"), lines);
    // A lone CR, CRLF and LF each end a line, so "\r\n\n" gives "b" followed by an empty line. The
    // final "c" counts even without an ending.
    EXPECT_EQ(configFileLinesOf("a\rb\r\n\nc"), (QStringList {"a", "b", "", "c"}));
}

TEST(ConfigFileName, ProposedNameHasNoLeadingZeros)
{
    // Day, month, hour, minute and second are printed without leading zeros, and the serial number
    // comes right after the prefix.
    EXPECT_EQ(proposedConfigFileName(12255420, QDateTime(QDate(2016, 3, 7), QTime(9, 5, 41))),
        u("КТЗ-РПН12255420 - конфигурация от 7-3-2016, 9-5-41.txt"));
}

}  // namespace
