// burnix-cli as a process: burnix-cli-sim (the same command line on the simulated boot
// loader) for the transfers, the real burnix-cli for what needs no device, and the window
// program for the single-instance rule between the two.
#include "description_builder.h"
#include "hex_builder.h"
#include "programmer/device_search.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds what one finished process left behind. The fields keep their defaults (status -1, no
// lines, no error text) when the process had to be killed, and status stays -1 when it did not
// exit normally.
struct CliResult {
    int status = -1;
    QStringList lines;  // standard output
    QString err;

    // Every line a compact JSON object with "ok"; the last one.
    QJsonObject lastJson() const
    {
        // Reads the last standard-output line. No output, or a last line that is not a JSON
        // object, gives an empty object, so a lookup such as lastJson()["error"] yields an
        // undefined value and the expectation fails without a crash.
        return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
    }
};

// Each test gets two fresh temporary folders. Every program it starts is pointed at them through
// the environment, so runs within one test share the device state and the lock, and tests never
// share anything.
class BurnixCli : public ::testing::Test
{
protected:
    QTemporaryDir home;     // parameters.ini, files, the simulated device's state
    QTemporaryDir runtime;  // the single-instance lock
    // Applied last in env(), so these values override the system environment. A value set to "" is
    // still passed: the simulator treats a set but empty BURNIX_SIM_PRODUCTS as no device at all,
    // because ';'-splitting with empty parts skipped gives an empty list.
    QMap<QString, QString> extraEnv;

    void SetUp() override
    {
        // Owner-only access (0700), as the XDG rules require of a runtime directory.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Every test starts with this CRLF-separated parameters.ini in the home folder, so each
        // program it starts reads the same parameters.
        writeFile("parameters.ini", "[ConfigParameters]\r\nPauseBeforeSecondWriteLength=100\r\n");
    }

    QString writeFile(const QString &name, const QByteArray &body)
    {
        // WriteOnly truncates, so writing the same name again replaces the earlier content; cases
        // that reuse "edit.json" rely on this.
        QFile f(home.filePath(name));
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The path is returned even after a failed open, and the run that uses it then
        // fails instead.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
        return f.fileName();
    }

    QProcessEnvironment env() const
    {
        // Built in a fixed order (inherited environment, then the two folders, then extraEnv), so
        // a test can override even the folder variables.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("BURNIX_HOME", home.path());
        e.insert("BURNIX_SIM_DIR", home.path());
        e.insert("XDG_RUNTIME_DIR", runtime.path());
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it) e.insert(it.key(), it.value());
        return e;
    }

    // The simulated command line is the default. A failed ASSERT here returns only from this
    // helper, and the calling test carries on with the unstarted process.
    void start(QProcess &p, const QStringList &args, const char *program = BURNIX_CLI_SIM) const
    {
        p.setProcessEnvironment(env());
        p.start(QString::fromUtf8(program), args);
        ASSERT_TRUE(p.waitForStarted(5000));
    }

    // The 60-second default is far longer than any transfer here. On timeout the process is killed
    // and an empty result is returned, so a program that hangs (say, on opening a FIFO) shows up
    // as status -1 rather than blocking the suite.
    static CliResult finish(QProcess &p, int ms = 60000)
    {
        CliResult r;
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        // The exit code means something only after a normal exit; a crash or an uncaught signal is
        // reported as -1.
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // Empty parts are skipped, so the trailing newline adds no empty last line and lastJson()
        // sees the real final line.
        r.lines = out.split('\n', Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    CliResult run(const QStringList &args, const char *program = BURNIX_CLI_SIM)
    {
        QProcess p;
        start(p, args, program);
        return finish(p);
    }

    // The data packet numbers the simulated device received, over all runs.
    QVector<int> packets() const
    {
        // The simulator appends to packets.log at every exit, so the list keeps growing across all
        // runs of a test. It is empty when no simulator run has logged anything yet.
        QFile f(home.filePath("packets.log"));
        QVector<int> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << line.toInt();
        return out;
    }

    // Packet numbers 0 through last, inclusive, with 0 being the header: upTo(3) is {0, 1, 2, 3},
    // four entries.
    static QVector<int> upTo(int last)
    {
        QVector<int> v;
        for (int n = 0; n <= last; ++n) v << n;
        return v;
    }

    // Each line must parse as an object with "ok", and it must equal its own compact
    // re-serialisation. That rules out extra spaces and, since QJsonObject keeps its keys sorted,
    // any key order but the alphabetical one.
    static void expectJsonLines(const CliResult &r)
    {
        for (const QString &line : r.lines) {
            QJsonParseError e;
            const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
            EXPECT_TRUE(d.isObject()) << line.toStdString();
            EXPECT_TRUE(d.object().contains("ok")) << line.toStdString();
            EXPECT_EQ(QString::fromUtf8(d.toJson(QJsonDocument::Compact)), line);
        }
    }
};

// 1000 data bytes in 60-byte packets: 17 packets after the header.
constexpr int kBytes = 1000;
// Ceiling division: (1000 + 59) / 60 = 1059 / 60 = 17.
constexpr int kPackets = (kBytes + 59) / 60;

}  // namespace

TEST_F(BurnixCli, FlashSendsEveryPacketOnceWithProgressLines)
{
    const QString hex = writeFile("fw.hex", hexFile(kBytes));
    const CliResult r = run({"flash", hex, "--progress"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The header plus 17 data packets, each sent once and in order: the numbers 0 through 17.
    EXPECT_EQ(packets(), upTo(kPackets));
    // Not a terminal: a plain line per step, the header's acceptance and each packet's.
    QStringList expected {"progress 0%"};
    for (int k = 1; k <= kPackets; ++k)
        expected << QString("progress %1%").arg((k * 100 + kPackets - 1) / kPackets);
    // With 17 packets every step gives a different percentage (6, 12, 18, …, 95, 100).
    // removeDuplicates keeps the list right for packet counts where two steps round to the same
    // value.
    expected.removeDuplicates();
    expected << "Файл прошивки " + hex + " успешно записан.";
    EXPECT_EQ(r.lines, expected);
}

TEST_F(BurnixCli, FlashWithJsonPrintsOneObjectPerLine)
{
    // The expected start address 0x08004000 is the third argument 0x0800 shifted up 16 bits, plus
    // 0x4000.
    const QString hex = writeFile("fw.hex", hexFile(kBytes, 0x4000, 0x0800));
    const CliResult r = run({"flash", "--json", "--progress", hex});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    expectJsonLines(r);
    EXPECT_EQ(QJsonDocument::fromJson(r.lines.first().toUtf8()).object()["progress"].toInt(), 0);
    const QJsonObject last = r.lastJson();
    EXPECT_TRUE(last["ok"].toBool());
    EXPECT_EQ(last["packet_count"].toInt(), kPackets);
    EXPECT_EQ(last["start_address"].toInteger(), 0x08004000);
    EXPECT_EQ(last["file"].toString(), hex);
    EXPECT_EQ(last["restarts"].toInt(), 0);
    // The steps, then the run's summary: the one object that says so.
    EXPECT_EQ(last["summary"], QJsonValue(true));
    // Every line but the last must lack "summary".
    for (int i = 0; i + 1 < r.lines.size(); ++i) EXPECT_FALSE(r.lines[i].contains("summary")) << i;
}

TEST_F(BurnixCli, DamagedHexLineIsABadFileAndNothingIsSent)
{
    QList<QByteArray> lines = hexFile(kBytes).split('\n');
    // Flips the next-to-last character of the fourth line between '0' and '1', which breaks that
    // line's checksum. The number in the expected message matches this list index, 3.
    lines[3][lines[3].size() - 2] = lines[3].at(lines[3].size() - 2) == '0' ? '1' : '0';  // checksum
    const QString hex = writeFile("bad.hex", lines.join('\n'));
    const CliResult r = run({"flash", hex, "--json"});
    EXPECT_EQ(r.status, 2);
    expectJsonLines(r);
    EXPECT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lastJson()["error"].toString(), "file");
    EXPECT_EQ(r.lastJson()["message"].toString(), "Ошибка контрольной суммы в строке: 3");
    EXPECT_FALSE(r.lastJson().contains("summary")) << "nothing started: the failure alone";
    EXPECT_TRUE(packets().isEmpty());
}

TEST_F(BurnixCli, DeviceVanishingMidTransferFailsWithTheWriteError)
{
    // The simulated device vanishes while packet 5 is being written.
    extraEnv["BURNIX_SIM_UNPLUG_AT"] = "5";
    const CliResult r = run({"flash", writeFile("fw.hex", hexFile(kBytes)), "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.lastJson()["ok"].toBool());
    EXPECT_EQ(r.lastJson()["error"].toString(), "write-failed");
    EXPECT_EQ(r.lastJson()["message"].toString(), "Ошибка записи пакета");
    EXPECT_EQ(r.lastJson()["summary"], QJsonValue(true));
    // The failing packet is logged as well: 0 through 5, six entries.
    EXPECT_EQ(packets(), upTo(5));  // packet 5 was the last one tried
    EXPECT_TRUE(r.err.contains("Ошибка записи пакета"));
}

TEST_F(BurnixCli, RestartsTheWholeWriteAfterTheDeviceAskedForAReset)
{
    // The simulator answers the first arrival of packet 3 with "reset expected"; the same packet
    // succeeds the second time.
    extraEnv["BURNIX_SIM_RESET_AT"] = "3";
    const CliResult r = run({"flash", writeFile("fw.hex", hexFile(kBytes)), "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    expectJsonLines(r);
    // 0 to 3 from the first attempt, then the whole write again from the header: 4 + 18 = 22
    // entries.
    EXPECT_EQ(packets(), upTo(3) + upTo(kPackets));
    // Without --progress only two lines appear: the reset event and the summary.
    ASSERT_EQ(r.lines.size(), 2);
    const QJsonObject event = QJsonDocument::fromJson(r.lines[0].toUtf8()).object();
    EXPECT_EQ(event["event"].toString(), "reset_expected");
    EXPECT_EQ(event["message"].toString(),
        "Ожидается сброс устройства. Для перезапуска нужно нажать кнопку ОК в окне.");
    EXPECT_EQ(r.lastJson()["restarts"].toInt(), 1);
}

TEST_F(BurnixCli, SettingsAreReadEditedWrittenAndReadBack)
{
    const QByteArray original = desc::page("Связь") + desc::label("Адрес", 10, 10) + desc::number(5, 0, 10) +
        desc::label("Вкл.", 10, 40) + desc::checkBox(1) + desc::label("Скорость", 10, 70) +
        desc::list({9600, 19200, 38400}, 19200);
    // The simulator loads settings.bin as its description at start and writes it back at exit.
    // That is how the edit made by the write run reaches the later read run.
    writeFile("settings.bin", original);

    const CliResult read = run({"settings", "read", "--json"});
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    ASSERT_EQ(read.lines.size(), 1);
    QJsonObject settings = read.lastJson();
    EXPECT_EQ(settings["settings_value"].toInteger(), 0x08001C00);
    QJsonArray pages = settings["pages"].toArray();
    ASSERT_EQ(pages.size(), 1);
    QJsonObject page = pages[0].toObject();
    QJsonArray controls = page["controls"].toArray();
    // The six description elements give three controls. The labels are not counted; each label's
    // text is attached to the control that follows it.
    ASSERT_EQ(controls.size(), 3);
    EXPECT_EQ(controls.at(0)["label"].toString(), "Адрес");
    EXPECT_EQ(controls.at(0)["value"].toInt(), 5);
    EXPECT_EQ(controls.at(2)["value"].toInt(), 19200);

    // The printed form, edited, is the input of the write.
    QJsonObject number = controls[0].toObject(), check = controls[1].toObject(),
                list = controls[2].toObject();
    // The object printed by the read is edited and passed back to the write as its input, so the
    // read output must be valid write input.
    number["value"] = 7;
    check["value"] = false;
    list["value"] = 38400;
    page["controls"] = QJsonArray {number, check, list};
    settings["pages"] = QJsonArray {page};
    // toJson() indents by default, so the write must also accept indented JSON, not only the
    // compact lines it prints.
    const QString edited = writeFile("edited.json", QJsonDocument(settings).toJson());
    const CliResult write = run({"settings", "write", edited, "--json"});
    ASSERT_EQ(write.status, 0) << write.err.toStdString();
    expectJsonLines(write);
    EXPECT_EQ(write.lastJson()["message"].toString(), "Настройки успешно записаны.");

    // A new process reads the device's settings back.
    const CliResult again = run({"settings", "read"});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.lines,
        QStringList({"page \"Связь\"", "  0 number 7 (0..10)  \"Адрес\"", "  1 check_box false  \"Вкл.\"",
            "  2 list 38400 (9600, 19200, 38400)  \"Скорость\""}));
    QFile stored(home.filePath("settings.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The write changes values inside the description without changing its size.
    EXPECT_EQ(stored.readAll().size(), original.size());
}

TEST_F(BurnixCli, SettingsFileThatDoesNotFitIsABadFileAndTheDeviceKeepsItsSettings)
{
    // A single number control with range 0..10, so the value 11 in the second case is out of
    // range.
    const QByteArray original = desc::page("Связь") + desc::number(5, 0, 10);
    writeFile("settings.bin", original);
    const struct {
        const char *what;
        QByteArray body;
    } cases[] = {
        {"not JSON", "{pages"},
        {"out of range", R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":11}]}]})"},
        {"unknown page", R"({"pages":[{"name":"Прочее","controls":[]}]})"},
    };
    for (const auto &c : cases) {
        const CliResult r = run({"settings", "write", writeFile("edit.json", c.body), "--json"});
        // Status 2 with error "file" for unparsable JSON, an out-of-range value and an unknown
        // page alike.
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(r.lastJson()["error"].toString(), "file") << c.what;
    }
    EXPECT_TRUE(packets().isEmpty());  // no settings write was sent
    // A file that does not exist is also status 2.
    const CliResult missing = run({"settings", "write", home.filePath("none.json"), "--json"});
    EXPECT_EQ(missing.status, 2);
}

TEST_F(BurnixCli, WhatIsNoFileToReadIsABadFileAndNoDeviceIsLookedFor)
{
    // No programmer present: a command that went to the device would fail with no-device.
    extraEnv["BURNIX_SIM_PRODUCTS"] = "";
    const QString fifo = home.filePath("fifo");
    // Opening a FIFO for reading blocks until a writer appears. The program must refuse it by type
    // without opening it, or the run times out.
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString folder = home.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString huge = home.filePath("huge");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 256 << 20 = 268435456 bytes (256 MiB) with no data written, so it takes no disk space.
        ASSERT_TRUE(f.resize(qint64(256) << 20));  // sparse: past both bounds
    }
    const QString loop = home.filePath("loop");
    // The link points to its own name, so following it fails with too many levels of symbolic
    // links.
    ASSERT_EQ(symlink("loop", loop.toUtf8().constData()), 0);
    // The same page appears twice and lists control 0 each time; the duplicate must be caught
    // across the two pages.
    const QString twice = writeFile("twice.json",
        R"({"pages":[{"name":"Связь","controls":[{"index":0,"value":1}]},)"
        R"({"name":"Связь","controls":[{"index":0,"value":2}]}]})");
    const struct {
        QStringList args;
        QString words;  // in the message
    } cases[] = {
        {{"flash", fifo}, fifo},
        {{"flash", "/dev/zero"}, "/dev/zero"},
        {{"flash", folder}, folder},
        {{"flash", huge}, ""},
        {{"flash", loop}, loop},  // the system's words, in the user's language
        {{"settings", "write", fifo}, "a FIFO"},
        {{"settings", "write", "/dev/zero"}, "a character device"},
        {{"settings", "write", folder}, "a directory"},
        {{"settings", "write", huge}, "larger than"},
        {{"settings", "write", loop}, loop},
        {{"settings", "write", twice}, "control 0 is listed twice"},
    };
    for (const auto &c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        const CliResult r = run(c.args + QStringList {"--json"}, BURNIX_CLI_SIM);
        EXPECT_EQ(r.status, 2) << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.lastJson()["error"].toString(), "file") << what;
        EXPECT_TRUE(r.lastJson()["message"].toString().contains(c.words))
            << what << ": " << r.lastJson()["message"].toString().toStdString();
    }
    EXPECT_TRUE(packets().isEmpty());
}

TEST_F(BurnixCli, ListsTheProgrammersAndSaysWhatToCheckWhenThereIsNone)
{
    // Four products; only the two whose product string contains "DeviceName" are listed. Each
    // keeps the simulator path given by its place in the variable, so "DeviceName A" is
    // /dev/hidraw-sim1.
    extraEnv["BURNIX_SIM_PRODUCTS"] = "Keyboard;DeviceName A;Mouse;DeviceName B";
    const CliResult list = run({"list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    expectJsonLines(list);
    const QJsonArray devices = list.lastJson()["devices"].toArray();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0]["product"].toString(), "DeviceName A");
    EXPECT_EQ(devices[0]["path"].toString(), "/dev/hidraw-sim1");
    EXPECT_FALSE(devices[0]["default"].toBool());
    EXPECT_TRUE(devices[1]["default"].toBool());  // the last one found, as the window takes it

    // --device picks one of them; a number beyond them fails.
    const CliResult flash = run({"flash", writeFile("fw.hex", hexFile(100)), "--device", "0", "--json"});
    ASSERT_EQ(flash.status, 0) << flash.err.toStdString();
    EXPECT_EQ(flash.lastJson()["device"].toString(), "/dev/hidraw-sim1");
    // Reuses the fw.hex written just above. A well-formed index beyond the two devices is a
    // no-device failure, status 1, unlike the malformed "x" or "-1", which are usage errors.
    const CliResult beyond = run({"flash", home.filePath("fw.hex"), "--device", "2", "--json"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.lastJson()["error"].toString(), "no-device");

    extraEnv["BURNIX_SIM_PRODUCTS"] = "Keyboard";
    // A listing that finds none is an empty list; the advice still goes to standard error.
    const CliResult empty = run({"list", "--json"});
    EXPECT_EQ(empty.status, 0);
    // Only the compact summary, with keys in sorted order.
    EXPECT_EQ(empty.lines, QStringList {R"({"devices":[],"ok":true,"summary":true})"});
    EXPECT_EQ(run({"list"}).lines, QStringList {"0 programmers found"});
    EXPECT_TRUE(empty.err.contains("burnix-cli: hint: " + noDeviceHint())) << empty.err.toStdString();
    // -q suppresses the hint on standard error.
    EXPECT_TRUE(run({"list", "-q"}).err.isEmpty());
    const CliResult none = run({"settings", "read", "--json"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.lastJson()["error"].toString(), "no-device");
    // The message is the window's box text; the advice comes as a hint of its own.
    EXPECT_EQ(none.lastJson()["message"].toString(), "Не найдено подключенных модулей !");
    EXPECT_EQ(none.lastJson()["hint"].toString(), noDeviceHint());
    const QStringList err = none.err.split('\n');
    const int at = err.indexOf("burnix-cli: Не найдено подключенных модулей !");
    ASSERT_GE(at, 0) << none.err.toStdString();
    // The hint must be the very next line after the message. value() returns an empty string past
    // the end, so a missing hint fails the check without an out-of-range access.
    EXPECT_EQ(err.value(at + 1), "burnix-cli: hint: " + noDeviceHint());
}

TEST_F(BurnixCli, OneProgramOwnsTheProgrammerAtATime)
{
    // A slow device keeps the first flash going while the others try.
    extraEnv["BURNIX_SIM_REPLY_DELAY_MS"] = "15";
    // 60 * 200 = 12000 bytes, exactly 200 data packets.
    const QString hex = writeFile("fw.hex", hexFile(60 * 200));
    QProcess first;
    start(first, {"flash", hex, "--json"});
    const QString lock = QDir(runtime.path()).filePath("Burnix_zizaroz.lock");
    // Polls for at most 200 × 20 ms = 4 s until the first flash holds the lock.
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i) QThread::msleep(20);
    ASSERT_TRUE(QFile::exists(lock));

    const CliResult second = run({"settings", "read", "--json"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.lastJson()["error"].toString(), "busy");
    EXPECT_EQ(second.lastJson()["message"].toString(), "Программа Burnix уже запущена!");

    // The window program refuses to start beside it.
    extraEnv["QT_QPA_PLATFORM"] = "offscreen";
    extraEnv["BURNIX_QUIT_AFTER_MS"] = "300";
    const CliResult window = run({}, BURNIX_BIN);
    EXPECT_EQ(window.status, 1);
    EXPECT_TRUE(window.err.contains("Программа Burnix уже запущена!"));

    const CliResult firstDone = finish(first);
    EXPECT_EQ(firstDone.status, 0) << firstDone.err.toStdString();
    // 201 entries, all from the first flash; the refused runs logged nothing.
    EXPECT_EQ(packets(), upTo(200));  // the refused ones sent nothing

    // And the other way round: while the window runs, the command line is refused.
    extraEnv.remove("BURNIX_QUIT_AFTER_MS");
    extraEnv["BURNIX_QUIT_ON_EOF"] = "1";
    QProcess windowRunning;
    start(windowRunning, {}, BURNIX_BIN);
    // No ASSERT after this wait; if the lock never appears, the next expectation fails instead.
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i) QThread::msleep(20);
    const CliResult refused = run({"flash", hex, "--json"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.lastJson()["error"].toString(), "busy");
    windowRunning.closeWriteChannel();
    EXPECT_EQ(finish(windowRunning).status, 0);
}

TEST_F(BurnixCli, AnInterruptedFlashClosesTheDeviceAndReleasesTheLock)
{
    extraEnv["BURNIX_SIM_REPLY_DELAY_MS"] = "15";
    const QString hex = writeFile("fw.hex", hexFile(60 * 200));
    QProcess p;
    start(p, {"flash", hex, "--json", "--progress"});
    // Stopped once the transfer is under way.
    ASSERT_TRUE(p.waitForReadyRead(10000));
    // On Unix this sends SIGTERM. The expected status 1 with error "interrupted" means the program
    // must handle the signal and exit normally.
    p.terminate();
    const CliResult r = finish(p);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lastJson()["error"].toString(), "interrupted");
    // Fewer than the header plus 200 packets: the transfer did not complete.
    EXPECT_LT(packets().size(), 201);
    extraEnv.remove("BURNIX_SIM_REPLY_DELAY_MS");
    // Succeeds only if the killed run gave up the lock.
    EXPECT_EQ(run({"flash", hex}).status, 0);  // the next one is not refused as busy
}

TEST_F(BurnixCli, BadArgumentsAreRefusedWithStatus2)
{
    // Each case is a usage error: an empty command line, a missing or extra file, an unknown
    // command or option, a non-numeric or negative device index, an option the command does not
    // take, and -q together with -v.
    const QStringList cases[] = {
        {},
        {"flash"},
        {"flash", "a.hex", "b.hex"},
        {"settings"},
        {"settings", "erase"},
        {"settings", "write"},
        {"burn", "a.hex"},
        {"flash", "a.hex", "--device", "x"},
        {"flash", "a.hex", "--device", "-1"},
        {"list", "--colour"},
        {"list", "--device", "0"},
        {"settings", "read", "--progress"},
        {"list", "-q", "-v"},
    };
    for (const QStringList &args : cases) {
        // --json is appended, so even usage errors must print their single JSON object.
        const CliResult r = run(args + QStringList {"--json"});
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.lines.size(), 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.lastJson()["error"].toString(), "usage") << args.join(' ').toStdString();
        // One line: the reason and where to look.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("(see --help)\n")) << r.err.toStdString();
    }
    // A missing hex file is a file error (status 2) before any device is contacted, without --json
    // too.
    const CliResult missing = run({"flash", home.filePath("none.hex")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(packets().isEmpty());
}

TEST_F(BurnixCli, TheReleaseProgramAnswersHelpAndVersionAndKnowsNoSimulatedDevice)
{
    const CliResult version = run({"--version", "--json"}, BURNIX_CLI);
    EXPECT_EQ(version.status, 0);
    // KTZRPN_VERSION is joined to the neighbouring literals at compile time, so the expected line
    // is one fixed string.
    EXPECT_EQ(version.lines, QStringList {R"({"ok":true,"version":")" KTZRPN_VERSION R"("})"});
    const CliResult help = run({"--help"}, BURNIX_CLI);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.lines.join('\n').contains("settings read | write FILE.json"));

    // The variables of the test program change nothing in burnix-cli: it lists the real
    // HID devices (none match here, or real ones), never a simulated one.
    extraEnv["BURNIX_SIM_PRODUCTS"] = "DeviceName sim";
    const CliResult list = run({"list", "--json"}, BURNIX_CLI);
    // Any status but a usage error is accepted, since the real HID devices on the machine decide
    // the outcome.
    EXPECT_NE(list.status, 2);
    expectJsonLines(list);
    // No simulated path may appear.
    EXPECT_FALSE(list.lines.join('\n').contains("hidraw-sim"));
}
