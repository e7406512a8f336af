// What ktzrpn-cli is handed, against the simulator over TCP: an input that is no file to read
// (FIFO, device, folder, huge file, symbolic link loop) is refused at once with words and exit
// status 2 by every action that reads one, and values the window's editor would not offer are
// refused by name; in both cases the controller gets no request. "-" is standard input or
// output, or refused where a stream cannot serve; a URL's password is never repeated.
#include "common/cp1251.h"
#include "tests/support/cli_run.h"
#include "tests/support/sim_child.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Long enough only to tell a hang from an answer.
constexpr int kHangMs = 30000;

class CliInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("ORB_KTZRPN_HOME", dir.path().toUtf8());
        ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();
        tcp = QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort());
    }
    // The requests the simulated controller has answered so far.
    int requests()
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("requests (\\d+)")).match(sim.command("status"));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    static QJsonObject json(const CliRun &r)
    {
        return QJsonDocument::fromJson(r.out.section('\n', 0, 0).toUtf8()).object();
    }
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    QTemporaryDir dir;
    SimChild sim;
    QString tcp;
};

struct Input {
    const char *what;
    QString path;
    QString words;  // what the refusal must say
};

TEST_F(CliInput, WhatIsNoFileToReadIsRefusedAtOnceAndNothingIsSent)
{
    QTemporaryDir inputs;
    ASSERT_TRUE(inputs.isValid());
    const QString fifo = inputs.filePath("fifo");
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    const QString folder = inputs.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString huge = inputs.filePath("huge");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(64) << 20));  // sparse: past every bound, no disk used
    }
    const QString loop = inputs.filePath("loop");
    ASSERT_EQ(symlink("loop", loop.toUtf8().constData()), 0);
    const QString zero = inputs.filePath("zero");
    ASSERT_EQ(symlink("/dev/zero", zero.toUtf8().constData()), 0);
    const Input cases[] = {
        {"FIFO", fifo, "a FIFO"},
        {"device", "/dev/zero", "a character device"},
        {"link to a device", zero, "a character device"},
        {"folder", folder, "a directory"},
        {"huge file", huge, "larger than"},
        {"symbolic link loop", loop, "Too many levels of symbolic links"},
    };

    const QString fleet = QStringLiteral(R"({"devices":[{"name":"T1","tcp":"%1"}]})").arg(tcp);
    const QString marks = dir.filePath("collect_marks.json");
    struct Reader {
        const char *what;
        QStringList args;  // %1: the input
        QByteArray input;
        bool marks = false;  // the input is the collector's marks file
    };
    const Reader readers[] = {
        {"config write", {"--tcp", tcp, "config", "write", "%1"}, {}},
        {"config load", {"--tcp", tcp, "config", "load", "%1"}, {}},
        {"import-event-codes", {"import-event-codes", "%1"}, {}},
        {"collect fleet", {"collect", "--fleet", "%1", "--once"}, {}},
        {"collect marks", {"collect", "--fleet", "-", "--once"}, fleet.toUtf8(), true},
        {"datafile check", {"datafile", "check", "%1"}, {}},
    };
    for (const Reader &reader : readers) {
        for (const Input &in : cases) {
            const std::string what = std::string(reader.what) + " of a " + in.what;
            QFile::remove(marks);
            if (reader.marks) {
                ASSERT_EQ(symlink(in.path.toUtf8().constData(), marks.toUtf8().constData()), 0);
            }
            QStringList args = reader.args;
            args.replaceInStrings("%1", in.path);
            const int before = requests();
            const CliRun r = runCliProcess(args + QStringList {"--json"}, reader.input, kHangMs);
            EXPECT_EQ(r.status, 2) << what << ": " << r.err.toStdString();
            EXPECT_EQ(json(r).value("error").toString(), "file") << what << ": " << r.out.toStdString();
            // SQLite reads the huge regular file, and finds no database in it.
            const QString words =
                QLatin1String(reader.what) == QLatin1String("datafile check") && in.path == huge
                ? QStringLiteral("not a device data file")
                : in.words;
            EXPECT_TRUE(r.err.contains(words)) << what << ": " << r.err.toStdString();
            if (reader.marks) {
                EXPECT_TRUE(r.err.contains("collect_marks.json")) << what;
            }
            EXPECT_EQ(requests(), before) << what;
        }
    }
    QFile::remove(marks);
    // A file that is really there and good passes the same readers.
    const CliRun collected = runCliProcess({"collect", "--fleet", "-", "--once"}, fleet.toUtf8(), kHangMs);
    EXPECT_EQ(collected.status, 0) << collected.err.toStdString();
}

TEST_F(CliInput, ValuesTheEditorDoesNotOfferAreRefusedByNameBeforeAnythingIsSent)
{
    const QList<int> link = sim.registers(804, 3);  // address, speed (two registers)
    // A configuration file of the device itself, then with one value changed.
    const QString saved = dir.filePath("config.txt");
    ASSERT_EQ(runCliProcess({"--tcp", tcp, "config", "save", saved}).status, 0);
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    f.close();
    struct Case {
        const char *field;
        QString value;
    };
    const Case cases[] = {{"ModbusDeviceAddress", "0"}, {"ModbusDeviceAddress", "248"},
        {"ModbusDeviceAddress", "65535"}, {"RS485Speed", "1"}, {"RS485Speed", "12345"}};
    for (const Case &c : cases) {
        const std::string what = std::string(c.field) + " " + c.value.toStdString();
        const int before = requests();
        const QByteArray edit = QStringLiteral(R"({"device":{"%1":%2}})").arg(c.field, c.value).toUtf8();
        const CliRun w = runCliProcess({"--tcp", tcp, "--json", "config", "write", "-"}, edit);
        EXPECT_EQ(w.status, 2) << what << ": " << w.err.toStdString();
        EXPECT_EQ(json(w).value("error").toString(), "value") << what;
        EXPECT_TRUE(w.err.contains(QStringLiteral("device.") + c.field))
            << what << ": " << w.err.toStdString();

        // The same value in a configuration file: its line, in the file's own encoding.
        const QByteArray caption = toCp1251(
            QString::fromUtf8(c.field == QLatin1String("RS485Speed") ? "Скорость интерфейса RS485, бод = "
                                                                     : "Адрес устройства в сети Модбас = "));
        QByteArray edited = file;
        const qsizetype at = edited.indexOf(caption);
        ASSERT_GE(at, 0) << what;
        const qsizetype valueAt = at + caption.size();
        edited.replace(valueAt, edited.indexOf('\r', valueAt) - valueAt, c.value.toLatin1());
        const CliRun l =
            runCliProcess({"--tcp", tcp, "--json", "config", "load", write("edited.txt", edited)});
        EXPECT_EQ(l.status, 2) << what << ": " << l.err.toStdString();
        EXPECT_EQ(json(l).value("error").toString(), "value") << what;
        EXPECT_TRUE(l.err.contains(QStringLiteral("device.") + c.field))
            << what << ": " << l.err.toStdString();
        EXPECT_EQ(requests(), before) << what;
    }
    EXPECT_EQ(sim.registers(804, 3), link);
}

TEST_F(CliInput, DashIsAStreamWhereOneServesAndRefusedWhereNone)
{
    // config save -: the file itself on standard output, and no file named "-".
    const QString home = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const CliRun saved = runCliProcess({"--tcp", tcp, "config", "save", "-"});
    EXPECT_EQ(saved.status, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out.count("\r\n"), 165);
    EXPECT_TRUE(saved.out.startsWith(QString::fromUtf8("\xef\xbf\xbd"))) << "Windows-1251, not UTF-8";
    EXPECT_TRUE(saved.out.contains("RS485")) << saved.out.toStdString();
    const int before = requests();
    const CliRun json = runCliProcess({"--tcp", tcp, "--json", "config", "save", "-"});
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(CliInput::json(json).value("error").toString(), "usage");
    EXPECT_EQ(requests(), before);
    // A data file is a database: no stream serves for it.
    for (const char *verb : {"save", "check"}) {
        const CliRun r = runCliProcess({"--json", "datafile", verb, "-"});
        EXPECT_EQ(r.status, 2) << verb;
        EXPECT_EQ(CliInput::json(r).value("error").toString(), "usage") << verb;
        EXPECT_TRUE(r.err.contains("database")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("-")));
    QDir::setCurrent(home);
}

TEST_F(CliInput, APasswordTypedAnywhereIsNeverRepeated)
{
    const QString url = "postgresql://writer:SECRET@127.0.0.1/db";
    const QList<QStringList> lines = {
        {"db", "copy", "--from", "sqlite:" + dir.filePath("a.db"), url},
        {url, "read", "0", "1"},
        {"--database", url, "read", "0", "1"},
        {"db", "copy", "--from", "postgresql://writer@127.0.0.1/db?password=SECRET", "--to", url},
        {"collect", "--fleet", "-", "--once", url},
    };
    for (const QStringList &args : lines) {
        for (const bool withJson : {false, true}) {
            const std::string what = args.join(' ').toStdString() + (withJson ? " --json" : "");
            const CliRun r = runCliProcess(withJson ? args + QStringList {"--json"} : args);
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_FALSE((r.out + r.err).contains("SECRET")) << what << ": " << (r.out + r.err).toStdString();
        }
    }
    const CliRun unexpected = runCliProcess(lines[0]);
    EXPECT_TRUE(unexpected.err.contains("unexpected postgresql://writer:***@127.0.0.1/db"))
        << unexpected.err.toStdString();
}

TEST_F(CliInput, ACopyFromADatabaseThatIsNotThereIsRefused)
{
    const QString typo = dir.filePath("typo.db"), target = dir.filePath("to.db");
    const CliRun r =
        runCliProcess({"--json", "db", "copy", "--from", "sqlite:" + typo, "--to", "sqlite:" + target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(json(r).value("error").toString(), "database");
    EXPECT_TRUE(r.err.contains(typo)) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(typo));
    EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
