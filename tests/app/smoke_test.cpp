// The real program under the offscreen platform: it starts, writes its banner, shows the
// start window, closes by itself (ORB_KTZRPN_QUIT_AFTER_MS) and saves its settings.
#include "common/cp1251.h"
#include "common/ini_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An unreadable file gives an empty array, so a missing log simply reads as empty text in the
// checks.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Offscreen, and on a real X server when one can be started here (xvfb-run).
class ProgramStart : public ::testing::TestWithParam<const char *>
{ };

TEST_P(ProgramStart, StartsLogsItsBannerAndSavesSettingsAtClose)
{
    // The parameter is the Qt platform name. For "xcb" the program runs under xvfb-run, and the
    // test is skipped when that tool is not installed.
    const bool onX = QString::fromLatin1(GetParam()) == QLatin1String("xcb");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (onX && xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The settings file sits in the folder passed as ORB_KTZRPN_HOME below, so the program reads
    // it there and saves it back there.
    const QString ini = dir.path() + QStringLiteral("/ORB_KTZRPN.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // isWriteProtocolChecked=1 turns the log on. The mask bytes differ from the defaults, so
        // the saved file can show they were kept rather than reset.
        f.write(toCp1251(
            QStringLiteral("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n"
                           "[Object Parameters]\r\nStationName=Подстанция Тест\r\n"
                           "[Ethernet Parameters]\r\nMaskByte0=127\r\nMaskByte1=0\r\nMaskByte2=0\r\n")));
    }
    // The log file is made empty in advance; without it the program asks about the missing file
    // before its main loop, as the next test shows.
    QFile(dir.path() + QStringLiteral("/logfile.txt")).open(QIODevice::WriteOnly);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(GetParam()));
    env.insert(QStringLiteral("ORB_KTZRPN_HOME"), dir.path());
    env.insert(QStringLiteral("ORB_KTZRPN_ADMIN"), QStringLiteral("1"));
    // The program closes by itself after 1500 ms, so the wait below can end without any input.
    env.insert(QStringLiteral("ORB_KTZRPN_QUIT_AFTER_MS"), QStringLiteral("1500"));
    p.setProcessEnvironment(env);
    if (onX)
        p.start(xvfb, {QStringLiteral("-a"), QStringLiteral(ORB_KTZRPN_PATH)});
    else
        p.start(QStringLiteral(ORB_KTZRPN_PATH), QStringList());
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(30000);
    // A program that did not end is killed before the assertion fails, so no process is left
    // running after the test.
    if (!ended) p.kill();
    ASSERT_TRUE(ended) << "the program did not close by itself";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0);

    const QString log = fromCp1251(readAll(dir.path() + QStringLiteral("/logfile.txt")));
    // The banner is two lines of 76 asterisks, each ending in a blank and CRLF, followed by the
    // new-start line.
    EXPECT_TRUE(log.contains(QString(76, '*') + QStringLiteral(" \r\n") + QString(76, '*') +
        QStringLiteral(" \r\n") + QStringLiteral("Новый запуск программы: ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("было прервано в связи с завершением работы программы.")));

    IniFile saved;
    ASSERT_TRUE(saved.load(ini));
    EXPECT_EQ(
        saved.readString("Object Parameters", "StationName", QString()), QStringLiteral("Подстанция Тест"));
    EXPECT_EQ(saved.readInteger("Ethernet Parameters", "MaskByte0", -1), 127);
    // StopBits and NumberOfTryouts were not in the seeded file; finding them shows that all
    // settings, defaults included, were written at close.
    EXPECT_TRUE(saved.contains("ComPort Parameters", "StopBits"));
    EXPECT_TRUE(saved.contains("Device Parameters", "NumberOfTryouts"));
    // The start-window cycle ran: it switches regular polling off until a device is chosen.
    EXPECT_EQ(saved.readInteger("ContinuousRepeat Parameters", "isMainWindowContinuousRepeatChecked", -1), 0);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ProgramStart, ::testing::Values("offscreen", "xcb"));

// Without its log file the program asks before its main loop runs; it still ends by itself.
TEST(ProgramSmoke, EndsByItselfWhileTheMissingLogBoxIsShown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.path() + QStringLiteral("/ORB_KTZRPN.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // No log file is created here, so the missing-log box is up when the 500 ms self-close
        // fires.
        f.write("[Protocol Parameters]\r\nisWriteProtocolChecked=1\r\n");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORB_KTZRPN_HOME"), dir.path());
    env.insert(QStringLiteral("ORB_KTZRPN_ADMIN"), QStringLiteral("1"));
    env.insert(QStringLiteral("ORB_KTZRPN_QUIT_AFTER_MS"), QStringLiteral("500"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ORB_KTZRPN_PATH), QStringList());
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(30000);
    if (!ended) p.kill();
    ASSERT_TRUE(ended) << "the program did not close by itself";
    EXPECT_EQ(p.exitCode(), 0);
    IniFile saved;
    ASSERT_TRUE(saved.load(ini));
    // ComNumber was not seeded; finding it shows the settings were saved even though the program
    // ended while the box was shown.
    EXPECT_TRUE(saved.contains("ComPort Parameters", "ComNumber"));
}

// Where the real program keeps its files: $ORB_KTZRPN_HOME; else its own folder when that holds
// its settings file (a copy of the program with ORB_KTZRPN.ini beside it); else the user's data
// folder, made at the first start. The settings are saved in the folder chosen, nowhere else.
TEST(ProgramSmoke, KeepsItsFilesWhereTheDataFolderRuleSays)
{
    enum class Where { Home, ProgramFolder, UserFolder };
    for (const Where where : {Where::Home, Where::ProgramFolder, Where::UserFolder}) {
        // Each case gets its own temporary tree, so files left by one case cannot make another
        // pass.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString programDir = dir.filePath(QStringLiteral("program"));
        const QString userFolder = dir.filePath(QStringLiteral("xdg/ORB_KTZRPN"));
        QDir().mkpath(home);
        QDir().mkpath(programDir);
        QString program = QStringLiteral(ORB_KTZRPN_PATH);
        QString expected = userFolder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable is removed first, so a value set in the test runner's own environment
        // cannot decide the folder.
        env.remove(QStringLiteral("ORB_KTZRPN_HOME"));
        if (where == Where::Home) {
            env.insert(QStringLiteral("ORB_KTZRPN_HOME"), home);
            expected = home;
        } else if (where == Where::ProgramFolder) {
            // The copied program sits beside a settings file of its own, which makes its folder
            // the portable choice. Its name has no ".exe", so the file it looks for is
            // ORB_KTZRPN.ini.
            program = programDir + QStringLiteral("/ORB_KTZRPN");
            ASSERT_TRUE(QFile::copy(QStringLiteral(ORB_KTZRPN_PATH), program));
            QFile ini(programDir + QStringLiteral("/ORB_KTZRPN.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Object Parameters]\r\nStationName=Portable\r\n");
            expected = programDir;
        }
        // XDG_DATA_HOME is set in every case, so the user folder's path is known even when it is
        // not the expected one.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("xdg")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORB_KTZRPN_ADMIN"), QStringLiteral("1"));
        env.insert(QStringLiteral("ORB_KTZRPN_QUIT_AFTER_MS"), QStringLiteral("500"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, QStringList());
        ASSERT_TRUE(p.waitForStarted(10000));
        const bool ended = p.waitForFinished(30000);
        if (!ended) p.kill();
        ASSERT_TRUE(ended) << "the program did not close by itself";
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        IniFile saved;
        ASSERT_TRUE(saved.load(expected + QStringLiteral("/ORB_KTZRPN.ini"))) << expected.toStdString();
        EXPECT_TRUE(saved.contains("ComPort Parameters", "ComNumber")) << expected.toStdString();
        // The portable copy kept its own settings; no other folder got any.
        const QString station = saved.readString("Object Parameters", "StationName", QString());
        // Only the portable copy's seeded file holds "Portable"; in the other cases the program
        // wrote a fresh file, so the name must differ.
        EXPECT_EQ(station == QStringLiteral("Portable"), where == Where::ProgramFolder)
            << station.toStdString();
        // None of the other candidate folders may hold a settings file after the run.
        for (const QString &other : {home, programDir, userFolder}) {
            if (other != expected) {
                EXPECT_FALSE(QFile::exists(other + QStringLiteral("/ORB_KTZRPN.ini"))) << other.toStdString();
            }
        }
    }
}

// --help and --version of the window programs and the simulator come before any window system,
// as the manual pages are made at build time without a display.
TEST(ProgramInfo, EveryProgramAnswersHelpAndVersionWithoutADisplay)
{
    // Each pair is a program's path and the name it must print.
    const std::pair<const char *, const char *> programs[] = {
        {ORB_KTZRPN_PATH, "ORB_KTZRPN"}, {BURNIX_PATH, "Burnix"}, {KTZRPN_SIM_PATH, "ktzrpn-sim"}};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these variables removed, no display is reachable, so the programs must answer before
    // touching any window system.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    for (const auto &[path, name] : programs) {
        for (const char *option : {"--version", "--help"}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QString::fromLatin1(path), {QString::fromLatin1(option)});
            ASSERT_TRUE(p.waitForFinished(10000)) << name << " " << option;
            EXPECT_EQ(p.exitCode(), 0) << name << " " << option;
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            if (QLatin1String(option) == QLatin1String("--version")) {
                // --version must print exactly the name, a space, the build's version and a
                // newline.
                EXPECT_EQ(
                    out, QStringLiteral("%1 %2\n").arg(QLatin1String(name), QLatin1String(KTZRPN_VERSION)));
            } else {
                // --help must begin with "Usage: " and the program's name, compared without case,
                // and must mention --version.
                EXPECT_TRUE(out.startsWith(
                    QStringLiteral("Usage: ").append(QLatin1String(name)), Qt::CaseInsensitive))
                    << out.toStdString();
                EXPECT_TRUE(out.contains(QStringLiteral("--version"))) << out.toStdString();
            }
        }
    }
}
}  // namespace
