// ktzrpn-cli export on a working database made in a temporary folder: the device chosen by
// --serial-number or as the only one, CSV and JSON lines, the interval, and a reader that goes away.
#include "common/datetime_days.h"
#include "database/journal_export.h"
#include "schema/journal_tables.h"
#include "tests/cli/cli_database_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

// Adds to the database fixture a way to fill one device's measurements journal; each test builds
// its devices first and then runs the CLI against that database.
class CliExportTest : public CliDatabaseTest
{
protected:
    // `count` measurements a minute apart from 2026-01-01 00:00, block temperature = index.
    void device(quint32 serial, int count)
    {
        // The table is named from the serial, so each serial passed to device() is a separate
        // device in the same database, as the calls with 11 and 22 show.
        const QString table = DeviceTableNames::forSerial(serial).RecsArchiveTableName;
        exec(CreateSQLQuery(createMode(Journal::Measurements), table));
        // All inserts share one transaction committed at the end, so even the 20000-row device is
        // written in a single commit.
        exec("begin");
        // Row i is i minutes after midnight, a minute being 1/1440 of a day in the encoded value:
        // i = 1440 lands on 2026-01-02 00:00, i = 2999 on 2026-01-03 01:59.
        for (int i = 0; i < count; ++i)
            exec(QString("insert into %1 (KTZRPNRecordNumber, KTZRPNRecordDateTime, KTZRPNBlockTemperature) "
                         "values (%2, %3, %2)")
                     .arg(quoteIdentifier(table))
                     .arg(i)
                     .arg(DateTimeDays::encode(2026, 1, 1) + i / 1440.0, 0, 'f', 12));
        exec("commit");
    }
};

TEST_F(CliExportTest, SeveralDevicesNeedTheSerialNumber)
{
    device(11, 2);
    device(22, 3);
    // Two devices and no --serial-number: export can't choose, and under --json the failure comes
    // as a JSON object on standard output with status 2.
    const CliRun ambiguous = run({"--json", "export", "measurements", "-"});
    EXPECT_EQ(ambiguous.status, 2);
    const QJsonObject error = QJsonDocument::fromJson(ambiguous.out.toUtf8()).object();
    EXPECT_EQ(error.value("ok"), false);
    EXPECT_EQ(error.value("error"), "usage");
    // --serial stays the serial port of every action: it picks no device here.
    const CliRun port = run({"export", "measurements", "-", "--serial", "22"});
    EXPECT_EQ(port.status, 2);
    EXPECT_TRUE(port.err.contains("--serial-number")) << port.err.toStdString();

    const CliRun chosen = run({"export", "measurements", "-", "--serial-number", "22"});
    ASSERT_EQ(chosen.status, 0) << chosen.err.toStdString();
    // Device 22 holds three records, so the CSV has a header and three CRLF-ended rows; the first
    // row is record 2 at 00:02, so the newest comes first.
    const QStringList lines = chosen.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], exportColumnNames(Journal::Measurements).join(';') + ';');
    EXPECT_TRUE(lines[1].startsWith("01/01/2026 00:02:00.000;2;")) << lines[1].toStdString();

    // Standard output gets the text in UTF-8; a file keeps the workstation's Windows-1251.
    const CliRun text = run({"export", "measurements", "-", "--format", "txt", "--serial-number", "22"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.startsWith(QString::fromUtf8("Время и дата: "))) << text.out.toStdString();
}

TEST_F(CliExportTest, JsonLinesOfAnIntervalIntoAFile)
{
    // 3000 minutes reach from 2026-01-01 00:00 to 2026-01-03 01:59; --from and --to of 2026-01-02
    // take indices 1440 to 2879, which is 1440 records.
    device(7, 3000);
    const QString path = dir.filePath("m.jsonl");
    const CliRun r = run({"--json", "export", "measurements", path, "--format", "jsonl", "--from",
        "2026-01-02", "--to", "2026-01-02"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // With a file as target, standard output carries only the one-line JSON summary.
    EXPECT_EQ(r.out.count('\n'), 1);
    const QJsonObject summary = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(summary.value("ok"), true);
    EXPECT_EQ(summary.value("records"), 1440);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int n = 0;
    while (!f.atEnd()) {
        QJsonParseError e;
        const QJsonObject o = QJsonDocument::fromJson(f.readLine(), &e).object();
        ASSERT_EQ(e.error, QJsonParseError::NoError) << n;
        if (n == 0) {
            EXPECT_EQ(o.value("KTZRPNRecordDateTime"), "2026-01-02T23:59:00.000");
        } else if (n == 1439) {
            EXPECT_EQ(o.value("KTZRPNBlockTemperature"), 1440);
        }
        ++n;
    }
    EXPECT_EQ(n, 1440);
}

TEST_F(CliExportTest, JsonLinesOnStandardOutputCarryAbsentValuesAsNullAndEndWithTheSummary)
{
    device(7, 2);
    // The newest record's block sensor is missing: it reads -1, which the CSV writes as 0.
    exec(QString("update %1 set KTZRPNBlockTemperature = -1 where KTZRPNRecordNumber = 1")
             .arg(quoteIdentifier(DeviceTableNames::forSerial(7).RecsArchiveTableName)));
    // No --serial-number here: device 7 is the only one, so it is chosen.
    const CliRun r = run({"export", "measurements", "-", "--format", "jsonl"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Record 1 first with its -1 given as null, then record 0 with 0, then the summary object as
    // the last line.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    const QJsonObject newest = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    // Every column is a key, a value never stored too.
    for (const QString &name : exportColumnNames(Journal::Measurements))
        EXPECT_TRUE(newest.contains(name)) << name.toStdString();
    EXPECT_TRUE(newest.value("KTZRPNBlockTemperature").isNull()) << lines[0].toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object().value("KTZRPNBlockTemperature"), 0);
    const QJsonObject summary = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    EXPECT_EQ(summary.value("summary"), true);
    EXPECT_EQ(summary.value("ok"), true);
    EXPECT_EQ(summary.value("records"), 2);

    const CliRun csv = run({"export", "measurements", "-"});
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    EXPECT_FALSE(csv.out.contains(";-1;")) << csv.out.toStdString();
}

TEST_F(CliExportTest, ReaderThatGoesAwayEndsItQuietly)
{
    // 20000 records give far more output than head reads, so the CLI is still writing when head
    // exits after two lines and the pipe closes.
    device(7, 20000);
    QProcess sh;
    // In the script $0 is the CLI and $1 the folder; the braces keep the CLI's own status and
    // standard error in files, since the pipeline's status is head's.
    sh.start("sh",
        {"-c",
            "{ \"$0\" export measurements - --data-dir \"$1\" 2>\"$1/err\"; echo $? >\"$1/rc\"; } "
            "| head -n 2 >/dev/null",
            KTZRPN_CLI_PATH, dir.path()});
    ASSERT_TRUE(sh.waitForFinished(60000));
    // A file that can't be read shows as "(missing)", which fails both comparisons.
    const auto text = [&](const char *name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    EXPECT_EQ(text("rc"), "0\n");
    EXPECT_EQ(text("err"), QByteArray());
}

TEST_F(CliExportTest, BadWordsAreRefused)
{
    device(7, 1);
    // Each is refused with status 2: an export of oscillograms, no target, an unknown format, and
    // a --from not written year-month-day.
    for (const QStringList &words : {QStringList {"export", "oscillograms", "-"}, {"export", "measurements"},
             {"export", "measurements", "-", "--format", "xml"},
             {"export", "events", "-", "--from", "1.2.2026"}}) {
        const CliRun r = run(words);
        EXPECT_EQ(r.status, 2) << words.join(' ').toStdString();
    }
}

}  // namespace
