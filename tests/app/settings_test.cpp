// The settings file: INI reading/writing rules, defaults, range rules and file naming.
#include "app/settings.h"
#include "app_test_env.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The parsed text mixes a padded section name, a mixed-case key with blanks on both sides of "=",
// CRLF endings and a line starting with ";". The lookups below use other cases and padding, so
// both the stored names and the names asked for must be trimmed and compared without case.
TEST(IniFile, KeysAndSectionsIgnoreCaseAndSurroundingBlanks)
{
    IniFile ini;
    ini.parse(QStringLiteral("[ device parameters ]\r\n"
                             "  respondwaitingTIMEOUT   =  1500  \r\n"
                             "; a comment = not a key\r\n"
                             "NumberOfTryouts=7\r\n"));
    EXPECT_EQ(ini.readInteger("Device Parameters", "RespondWaitingTimeout", 0), 1500);
    EXPECT_EQ(ini.readInteger("DEVICE PARAMETERS", " numberoftryouts ", 0), 7);
    // The ";" line is a comment, so no key is made from it even though it holds an "=".
    EXPECT_FALSE(ini.contains("Device Parameters", "; a comment"));
    // A key asked for in a section that does not exist gives back the default passed in, here -5.
    EXPECT_EQ(ini.readInteger("Other", "NumberOfTryouts", -5), -5);
}

TEST(IniFile, IntegerAndBooleanRules)
{
    // Each case pairs a stored value with what readInteger must return when 99 is the default.
    struct Case {
        const char *value;
        int expected;
    };
    // The table sets the integer rules. Blanks around the number are allowed. Both "0x" and "$"
    // mark hexadecimal, so "0x1F" reads as 31 and "$10" as 16. Trailing letters, an empty value,
    // text with no digits and a value beyond the int range all give the default 99, never a
    // partial number.
    const Case cases[] = {
        {"42", 42},
        {" -3 ", -3},
        {"0x1F", 31},
        {"$10", 16},
        {"12abc", 99},
        {"", 99},
        {"abc", 99},
        {"99999999999", 99},
    };
    for (const Case &c : cases) {
        IniFile ini;
        // Each case parses a fresh IniFile, so no key carries over from the case before. The value
        // ends in a bare LF, which shows LF-only lines are read as well as CRLF.
        ini.parse(QStringLiteral("[S]\nK=") + QString::fromLatin1(c.value) + '\n');
        EXPECT_EQ(ini.readInteger("S", "K", 99), c.expected) << c.value;
    }
    IniFile ini;
    // readBool reads the value as a number: zero is false and any other number is true. Text that
    // is not a number gives the default, which is why D is checked with both defaults.
    ini.parse(QStringLiteral("[S]\nA=0\nB=1\nC=2\nD=yes\n"));
    EXPECT_FALSE(ini.readBool("S", "A", true));
    EXPECT_TRUE(ini.readBool("S", "B", false));
    EXPECT_TRUE(ini.readBool("S", "C", false));  // any non-zero number
    EXPECT_TRUE(ini.readBool("S", "D", true));   // not a number: the default
    EXPECT_FALSE(ini.readBool("S", "D", false));
}

TEST_F(AppTestEnv, IniWriteKeepsForeignLinesAndUsesCrLfAndCp1251)
{
    const QString path = pathOf("x.ini");
    // The file is seeded in CP1251 with a leading comment line, a key the writer never touches
    // (Extra) and a second section after the first.
    writeCp1251(path,
        QStringLiteral("; keep me\r\n[Object Parameters]\r\nStationName=Старая\r\nExtra=1\r\n"
                       "[Other]\r\nKey=v\r\n"));
    IniFile ini;
    ASSERT_TRUE(ini.load(path));
    // Section and key are given in lower case here, so the existing StationName line must be
    // changed in place rather than a second key added.
    ini.writeString("object parameters", "stationname", QStringLiteral("Подстанция Южная №2"));
    // InterfaceType does not exist yet; it must be appended to Object Parameters, which the
    // position check against "[Other]" below confirms.
    ini.writeInteger("Object Parameters", "InterfaceType", 1);
    // A section missing from the file is added whole, header and key, and writeBool stores true as
    // 1.
    ini.writeBool("New Section", "Flag", true);
    ASSERT_TRUE(ini.save(path));

    const QByteArray bytes = readBytes(path);
    // Counting CRLF pairs against all LFs shows that no line, old or new, was saved with a bare
    // LF.
    EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends in CR LF";
    // The Cyrillic name, "№" included, must appear in the raw bytes in its CP1251 form.
    EXPECT_TRUE(bytes.contains(toCp1251(QStringLiteral("Подстанция Южная №2"))));
    const QString text = fromCp1251(bytes);
    EXPECT_TRUE(text.startsWith(QStringLiteral("; keep me\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Extra=1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Other]\r\nKey=v\r\n")));
    // A new key goes into its own section, before the next section.
    EXPECT_LT(text.indexOf(QStringLiteral("InterfaceType=1")), text.indexOf(QStringLiteral("[Other]")));
    EXPECT_TRUE(text.contains(QStringLiteral("[New Section]\r\nFlag=1\r\n")));

    // A second IniFile loading the saved file shows the text decodes back to the same string.
    IniFile again;
    ASSERT_TRUE(again.load(path));
    EXPECT_EQ(again.readString("Object Parameters", "StationName", QString()),
        QStringLiteral("Подстанция Южная №2"));
}

TEST(SettingsFile, NameFollowsTheProgramFileName)
{
    // The ".exe" is removed as a plain substring, not as a suffix. In "my.exelent" it sits inside
    // the name and is still taken out, giving "mylent.ini". A name without ".exe" just gets ".ini"
    // appended.
    const std::pair<const char *, const char *> cases[] = {
        {"ORB_KTZRPN.exe", "ORB_KTZRPN.ini"},
        {"ORB_KTZRPN.EXE", "ORB_KTZRPN.EXE.ini"},  // the search is case-sensitive
        {"ORB_KTZRPN", "ORB_KTZRPN.ini"},
        {"a.exe.exe", "a.exe.ini"},  // only the first ".exe" goes
        {"my.exelent", "mylent.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settingsFileNameFor(QString::fromLatin1(c.first)), QString::fromLatin1(c.second))
            << c.first;
}

TEST_F(AppTestEnv, DataDirectoryComesFromTheEnvironment)
{
    // With the fixture's environment, ExeDirectory() must be the absolute path of the fixture's
    // dir, and the settings file must sit directly inside it.
    EXPECT_EQ(ExeDirectory(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(settingsFilePath().startsWith(ExeDirectory() + '/'));
    // Without it the user's data folder, made on the spot (unless a settings file lies beside
    // this test program, as a portable copy's would).
    QTemporaryDir userData;
    // XDG_DATA_HOME is pointed at a fresh temporary folder, so the expected user data folder is
    // known and is made there.
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());
    // An empty ORB_KTZRPN_HOME must count as unset, so the choice falls through to the program's
    // folder or the user's data folder.
    qputenv("ORB_KTZRPN_HOME", "");
    const QString programDir = QCoreApplication::applicationDirPath();
    // Whether the test binary has a settings file beside it decides which answer is expected, so
    // the check holds in either kind of build tree.
    const bool portable = QFileInfo(
        programDir + '/' + settingsFileNameFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
                              .isFile();
    EXPECT_EQ(
        ExeDirectory(), portable ? programDir : QDir(userData.path()).filePath(QStringLiteral("ORB_KTZRPN")));
    // isDir checks that the folder was really created, not only computed.
    EXPECT_TRUE(QFileInfo(ExeDirectory()).isDir());
    qunsetenv("XDG_DATA_HOME");
}

TEST(DataDirectory, HomeThenAProgramFolderWithItsSettingsThenTheUsersFolder)
{
    // chooseDataDirectory takes home, program folder, file name and user folder as arguments, so
    // each rule is checked without touching the environment.
    QTemporaryDir root;
    const QString portable = root.filePath(QStringLiteral("portable"));
    const QString installed = root.filePath(QStringLiteral("installed"));
    QDir().mkpath(portable);
    QDir().mkpath(installed);
    // An empty file is enough; only its existence as a regular file matters.
    QFile(portable + QStringLiteral("/ORB_KTZRPN.ini")).open(QIODevice::WriteOnly);
    QDir().mkpath(installed + QStringLiteral("/ORB_KTZRPN.ini"));  // a folder is no settings file
    const QString user = root.filePath(QStringLiteral("data/ORB_KTZRPN"));
    struct Case {
        QString home, programDir, expected;
    };
    // A set home wins even over a portable folder and loses its trailing slash ("home/" gives
    // "home"). With no home, the portable folder holds a real settings file and is chosen. The
    // installed folder has only a directory of that name and "gone" does not exist, so both fall
    // back to the user folder.
    const Case cases[] = {
        {root.filePath(QStringLiteral("home/")), portable, root.filePath(QStringLiteral("home"))},
        {QString(), portable, portable},
        {QString(), installed, user},
        {QString(), root.filePath(QStringLiteral("gone")), user},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            chooseDataDirectory(c.home, c.programDir, QStringLiteral("ORB_KTZRPN.ini"), user), c.expected)
            << c.home.toStdString() << " " << c.programDir.toStdString();
}

TEST(SettingsFile, MissingKeysGiveTheDefaults)
{
    // An IniFile with nothing parsed stands for a missing settings file, so every field must come
    // back as its default.
    IniFile empty;
    const AppSettings s = readAppSettings(empty);
    EXPECT_FALSE(s.isWriteProtocolChecked);
    EXPECT_FALSE(s.isShowProtocolOnScreenChecked);
    EXPECT_EQ(s.ProtocolFileName, QStringLiteral("logfile.txt"));
    EXPECT_TRUE(s.isMainWindowContinuousRepeatChecked);
    EXPECT_EQ(s.MainWindowContinuousRepeatPeriodValue, 60);
    EXPECT_FALSE(s.isAlarmWindowDisplayed);
    EXPECT_EQ(s.RespondWaitingTimeout, 2000);
    EXPECT_EQ(s.DevicesRequestLength, 200);
    EXPECT_EQ(s.NumberOfTryouts, 3);
    EXPECT_EQ(s.StationName, QStringLiteral("Подстанция 1"));
    EXPECT_EQ(s.InterfaceType, 0);
    EXPECT_EQ(s.DeviceRequestInterfaceType, 0);
    EXPECT_EQ(s.NumbersOfIPAddresses, QStringLiteral("1-38"));
    // The prefix is the three mask bytes joined by dots with a trailing dot; with the defaults it
    // is "172.16.31.".
    EXPECT_EQ(ipAddressPrefixOf(s), QStringLiteral("172.16.31."));
    EXPECT_EQ(s.Port, 512);
    const ComPortSettings c = readComPortSettings(empty);
    EXPECT_EQ(c.ComNumber, 1);
    EXPECT_EQ(c.Baud, 115200);
    EXPECT_EQ(c.Parity, 2);
    EXPECT_EQ(c.Bits, 8);
    EXPECT_EQ(c.StopBits, 1);
}

// Values the settings dialogs would refuse take the default; values at the edges stay.
TEST(SettingsFile, ValuesAreHeldToTheDialogRanges)
{
    struct Case {
        const char *section, *key, *stored;
        // member is a pointer to an int field of AppSettings, so one loop checks any field through
        // readAppSettings(ini).*(c.member).
        int AppSettings::*member;
        int expected;
    };
    // Each range is tried on both sides of its edges. For RespondWaitingTimeout, 99 is refused and
    // gives 2000 while 100 is kept; 60000 is kept while 60001 gives 2000. Mask bytes outside
    // 0..255 fall back to their own defaults, 172 and 16, not to zero.
    const Case cases[] = {
        {"Device Parameters", "RespondWaitingTimeout", "99", &AppSettings::RespondWaitingTimeout, 2000},
        {"Device Parameters", "RespondWaitingTimeout", "100", &AppSettings::RespondWaitingTimeout, 100},
        {"Device Parameters", "RespondWaitingTimeout", "60000", &AppSettings::RespondWaitingTimeout, 60000},
        {"Device Parameters", "RespondWaitingTimeout", "60001", &AppSettings::RespondWaitingTimeout, 2000},
        {"Device Parameters", "DevicesRequestLength", "0", &AppSettings::DevicesRequestLength, 200},
        {"Device Parameters", "DevicesRequestLength", "500", &AppSettings::DevicesRequestLength, 500},
        {"Device Parameters", "NumberOfTryouts", "0", &AppSettings::NumberOfTryouts, 3},
        {"Device Parameters", "NumberOfTryouts", "10", &AppSettings::NumberOfTryouts, 10},
        {"Device Parameters", "NumberOfTryouts", "11", &AppSettings::NumberOfTryouts, 3},
        {"ContinuousRepeat Parameters", "MainWindowContinuousRepeatPeriodValue", "0",
            &AppSettings::MainWindowContinuousRepeatPeriodValue, 60},
        {"ContinuousRepeat Parameters", "MainWindowContinuousRepeatPeriodValue", "300",
            &AppSettings::MainWindowContinuousRepeatPeriodValue, 300},
        {"ContinuousRepeat Parameters", "MainWindowContinuousRepeatPeriodValue", "301",
            &AppSettings::MainWindowContinuousRepeatPeriodValue, 60},
        {"Ethernet Parameters", "MaskByte0", "256", &AppSettings::MaskByte0, 172},
        {"Ethernet Parameters", "MaskByte1", "-1", &AppSettings::MaskByte1, 16},
        {"Ethernet Parameters", "MaskByte2", "0", &AppSettings::MaskByte2, 0},
        {"Ethernet Parameters", "Port", "65536", &AppSettings::Port, 512},
        {"Ethernet Parameters", "Port", "502", &AppSettings::Port, 502},
        {"Object Parameters", "InterfaceType", "5", &AppSettings::InterfaceType, 0},
        {"Object Parameters", "InterfaceType", "2", &AppSettings::InterfaceType, 2},
        {"Object Parameters", "DeviceRequestInterfaceType", "-1", &AppSettings::DeviceRequestInterfaceType,
            0},
        {"Object Parameters", "DeviceRequestInterfaceType", "1", &AppSettings::DeviceRequestInterfaceType, 1},
    };
    for (const Case &c : cases) {
        IniFile ini;
        // Each row is a one-key file in its own section, so only the value under test can decide
        // the result.
        ini.parse(QStringLiteral("[%1]\r\n%2=%3\r\n").arg(c.section, c.key, c.stored));
        EXPECT_EQ(readAppSettings(ini).*(c.member), c.expected) << c.key << "=" << c.stored;
    }
}

TEST(SettingsFile, ComPortKeysKeepTheirOwnRules)
{
    struct Case {
        const char *key, *stored;
        int ComPortSettings::*member;
        int expected;
    };
    // The COM port values follow other rules than the AppSettings ranges. Parity 7 or -1 gives 2
    // while 0 is kept. A Baud of -1 gives 0, not the 115200 default.
    const Case cases[] = {
        {"Parity", "7", &ComPortSettings::Parity, 2},
        {"Parity", "-1", &ComPortSettings::Parity, 2},
        {"Parity", "0", &ComPortSettings::Parity, 0},
        {"Baud", "-1", &ComPortSettings::Baud, 0},
        {"Baud", "14400", &ComPortSettings::Baud, 14400},
        {"Bits", "7", &ComPortSettings::Bits, 7},
        {"StopBits", "2", &ComPortSettings::StopBits, 2},
        {"ComNumber", "12", &ComPortSettings::ComNumber, 12},
    };
    for (const Case &c : cases) {
        IniFile ini;
        ini.parse(QStringLiteral("[ComPort Parameters]\r\n%1=%2\r\n").arg(c.key, c.stored));
        EXPECT_EQ(readComPortSettings(ini).*(c.member), c.expected) << c.key << "=" << c.stored;
    }
}

TEST(SettingsFile, LogPathKeepsOnlyItsFileName)
{
    // Only the part after the last "/" or "\" is kept, whichever separator the path uses. When
    // that part is empty or is "..", the default "logfile.txt" is used instead.
    const std::pair<const char *, const char *> cases[] = {
        {"mylog.txt", "mylog.txt"},
        {"C:\\Program Files\\ORB\\journal.txt", "journal.txt"},
        {"../../etc/passwd", "passwd"},
        {"/tmp/x/log.txt", "log.txt"},
        {"", "logfile.txt"},
        {"..", "logfile.txt"},
        {"dir/", "logfile.txt"},
    };
    for (const auto &c : cases) {
        IniFile ini;
        ini.parse(QStringLiteral("[Protocol Parameters]\r\nProtocolFileName=") +
            QString::fromLatin1(c.first) + "\r\n");
        EXPECT_EQ(readAppSettings(ini).ProtocolFileName, QString::fromLatin1(c.second)) << c.first;
    }
}

TEST(SettingsFile, EmptyStationNameTakesTheDefault)
{
    IniFile ini;
    // A value of blanks alone counts as empty after trimming, so the default station name is used.
    ini.parse(QStringLiteral("[Object Parameters]\r\nStationName=   \r\n"));
    EXPECT_EQ(readAppSettings(ini).StationName, QStringLiteral("Подстанция 1"));
}

TEST(SettingsFile, WrittenSettingsReadBackUnchanged)
{
    // Every field is set away from its default, so a field the writer skips or the reader ignores
    // shows up as a mismatch.
    AppSettings s;
    s.isWriteProtocolChecked = true;
    s.isShowProtocolOnScreenChecked = true;
    s.ProtocolFileName = QStringLiteral("журнал.txt");
    s.isMainWindowContinuousRepeatChecked = false;
    s.MainWindowContinuousRepeatPeriodValue = 17;
    s.isAlarmWindowDisplayed = true;
    s.RespondWaitingTimeout = 900;
    s.DevicesRequestLength = 300;
    s.NumberOfTryouts = 5;
    s.StationName = QStringLiteral("ПС «Северная»");
    s.InterfaceType = 1;
    s.DeviceRequestInterfaceType = 2;
    s.NumbersOfIPAddresses = QStringLiteral("5,7-9");
    s.MaskByte0 = 127;
    s.MaskByte1 = 0;
    s.MaskByte2 = 0;
    s.Port = 1502;
    ComPortSettings c;
    c.ComNumber = 4;
    c.Baud = 9600;
    c.Parity = 1;
    c.Bits = 8;
    c.StopBits = 1;
    IniFile ini;
    writeAppSettings(ini, s);
    writeComPortSettings(ini, c);
    IniFile back;
    // The written text goes through CP1251 and back before parsing, as a saved file would, so the
    // Cyrillic text and the « » quotes must survive that code page.
    back.parse(fromCp1251(toCp1251(ini.text())));
    const AppSettings r = readAppSettings(back);
    EXPECT_EQ(r.isWriteProtocolChecked, s.isWriteProtocolChecked);
    EXPECT_EQ(r.isShowProtocolOnScreenChecked, s.isShowProtocolOnScreenChecked);
    EXPECT_EQ(r.ProtocolFileName, s.ProtocolFileName);
    EXPECT_EQ(r.isMainWindowContinuousRepeatChecked, s.isMainWindowContinuousRepeatChecked);
    EXPECT_EQ(r.MainWindowContinuousRepeatPeriodValue, s.MainWindowContinuousRepeatPeriodValue);
    EXPECT_EQ(r.isAlarmWindowDisplayed, s.isAlarmWindowDisplayed);
    EXPECT_EQ(r.RespondWaitingTimeout, s.RespondWaitingTimeout);
    EXPECT_EQ(r.DevicesRequestLength, s.DevicesRequestLength);
    EXPECT_EQ(r.NumberOfTryouts, s.NumberOfTryouts);
    EXPECT_EQ(r.StationName, s.StationName);
    EXPECT_EQ(r.InterfaceType, s.InterfaceType);
    EXPECT_EQ(r.DeviceRequestInterfaceType, s.DeviceRequestInterfaceType);
    EXPECT_EQ(r.NumbersOfIPAddresses, s.NumbersOfIPAddresses);
    // Mask bytes 127, 0 and 0 give "127.0.0.", showing the prefix is taken from those three
    // fields.
    EXPECT_EQ(ipAddressPrefixOf(r), QStringLiteral("127.0.0."));
    EXPECT_EQ(r.Port, s.Port);
    const ComPortSettings rc = readComPortSettings(back);
    EXPECT_EQ(rc.ComNumber, 4);
    EXPECT_EQ(rc.Baud, 9600);
    EXPECT_EQ(rc.Parity, 1);
}

}  // namespace

TEST_F(AppTestEnv, SettingsFileThatIsNoFileOrTooLargeIsReadAsMissingAndNotReplaced)
{
    const QString big = pathOf("big.ini");
    // 2 * 1024 * 1024 semicolons push the file past two megabytes, so it counts as too large even
    // though its first lines are valid.
    writeCp1251(
        big, QStringLiteral("[Object Parameters]\r\nInterfaceType=1\r\n") + QString(2 * 1024 * 1024, ';'));
    const QString fifo = pathOf("fifo.ini");
    // A FIFO with no writer would block a plain open; the test expects load to return instead.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = pathOf("folder.ini");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &path : {big, fifo, folder}) {
        IniFile ini;
        EXPECT_FALSE(ini.load(path)) << path.toStdString();  // returns, never waits
        EXPECT_FALSE(ini.loadError().isEmpty());
        // After a failed load nothing from the file is kept, so the default 7 comes back rather
        // than big.ini's 1.
        EXPECT_EQ(ini.readInteger("Object Parameters", "InterfaceType", 7), 7);
        ini.writeInteger("Object Parameters", "InterfaceType", 0);
        QString error;
        // save must refuse to replace a path it could not read, and its error text must name that
        // path.
        EXPECT_FALSE(ini.save(path, &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
    }
    // The large file is still whole and still over two megabytes, so the failed save left it as it
    // was.
    EXPECT_EQ(QFileInfo(big).size(), readBytes(big).size());
    EXPECT_GT(QFileInfo(big).size(), 2 * 1024 * 1024);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // lstat checks the entry itself, so this confirms the FIFO is still a FIFO and was not
    // replaced by a regular file.
    struct stat st { };
    EXPECT_TRUE(lstat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));

    // A missing file is no error: it is written whole at close.
    IniFile fresh;
    // A missing file makes load return false but leaves loadError empty, which tells it apart from
    // the cases above; save then creates the file.
    EXPECT_FALSE(fresh.load(pathOf("new.ini")));
    EXPECT_TRUE(fresh.loadError().isEmpty());
    fresh.writeInteger("Object Parameters", "InterfaceType", 1);
    EXPECT_TRUE(fresh.save(pathOf("new.ini")));
}
