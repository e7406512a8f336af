// The journal export: the exact lines of each journal in CSV and text mode from a real
// database file, the file-name rule, the -1 rule, an empty journal and a failed export
// leaving an existing file whole.
#include "common/cp1251.h"
#include "common/datetime_days.h"
#include "database/data_set.h"
#include "database/device_tables.h"
#include "database/journal_export_file.h"
#include "database/journal_queries.h"
#include "tests/support/db_backends.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A fixed UTC moment passed to every export, so the text-mode first line that prints it can be
// compared exactly.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

class JournalExport : public DbBackendTest
{
protected:
    void SetUp() override
    {
        DbBackendTest::SetUp();
        // An ASSERT failing in the base SetUp returns only from that function, so this check stops
        // table creation on a broken connection.
        if (HasFatalFailure()) return;
        const EnsureTablesResult t = ensureDeviceTables(db, 4242);
        ASSERT_TRUE(t.ok) << t.error.toStdString();
        // The names come from ensureDeviceTables for serial 4242, and the queries are bound to
        // them so that opened() reads these tables.
        names = t.names;
        queries = std::make_unique<JournalQueries>(db);
        queries->setTables(names);
    }

    // One row; unnamed columns keep their defaults.
    void insert(Journal j, const QVariantMap &values)
    {
        QStringList cols, marks;
        // The comma operator appends to both lists. The bind loop below walks the same QVariantMap
        // in the same key order, so each column lines up with its value.
        for (auto it = values.begin(); it != values.end(); ++it) cols << it.key(), marks << "?";
        QSqlQuery q(db.database());
        ASSERT_TRUE(
            q.prepare(db.sql(QStringLiteral("insert into %1 (%2) values (%3)")
                                 .arg(quoteIdentifier(names.name(j)), cols.join(','), marks.join(',')))));
        for (const QVariant &v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }

    DataSet &opened(Journal j)
    {
        // Reopening before handing out the data set lets it see the rows inserted since it was
        // last opened.
        EXPECT_TRUE(queries->reopen(j));
        return queries->query(j);
    }

    QStringList exportLines(Journal j, const QString &fileName)
    {
        const QString p = path(fileName);
        const ExportOutcome r =
            exportJournalToFile(opened(j), j, exportFormatForPath(p), names.name(j), kNow, p, {});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is decoded as Windows-1251. Every line must end in CRLF, and the empty piece
        // after the final CRLF is dropped.
        const QString all = fromCp1251(f.readAll());
        EXPECT_TRUE(all.endsWith("\r\n"));
        QStringList lines = all.split("\r\n");
        lines.removeLast();
        return lines;
    }

    // The second row is one minute newer. The first has KTZRPNAirTemperature -1 and a saving time,
    // which is not in the export header.
    void twoMeasurements()
    {
        insert(Journal::Measurements,
            {{"KTZRPNRecordNumber", 1},
                {"KTZRPNRecordDateTime", DateTimeDays::encode(2026, 1, 2, 3, 4, 5, 6)},
                {"KTZRPNRecordSavingDateTime", 46000.5}, {"KTZRPNBlockTemperature", 21},
                {"KTZRPNAirTemperature", -1}, {"KTZRPNObmCurrent2", 350}, {"KTZRPNShkafTemperature2", -7}});
        insert(Journal::Measurements,
            {{"KTZRPNRecordNumber", 2},
                {"KTZRPNRecordDateTime", DateTimeDays::encode(2026, 1, 2, 3, 5, 0, 0)},
                {"KTZRPNBlockTemperature", 22}, {"KTZRPNOilTemperature0", 40}});
    }

    DeviceTableNames names;
    std::unique_ptr<JournalQueries> queries;
};

const QString kMeasurementHeader = "KTZRPNRecordDateTime;KTZRPNBlockTemperature;KTZRPNAirTemperature;"
                                   "KTZRPNObmCurrent0;KTZRPNObmCurrent1;KTZRPNObmCurrent2;"
                                   "KTZRPNOilTemperature0;KTZRPNShkafTemperature0;KTZRPNOilTemperature1;"
                                   "KTZRPNShkafTemperature1;KTZRPNOilTemperature2;KTZRPNShkafTemperature2;";

TEST_P(JournalExport, MeasurementsCsvNewestFirstMinusOneAsZero)
{
    twoMeasurements();
    // Newest first: the 03:05:00 row comes before 03:04:05.006. Air temperature -1 is written as
    // 0, unnamed columns as 0, and every value ends in ";".
    EXPECT_EQ(exportLines(Journal::Measurements, "m.csv"),
        QStringList({kMeasurementHeader, "02/01/2026 03:05:00.000;22;0;0;0;0;40;0;0;0;0;0;",
            "02/01/2026 03:04:05.006;21;0;0;0;350;0;0;0;0;0;-7;"}));
}

TEST_P(JournalExport, MeasurementsTextModeFirstLineAndBlanks)
{
    twoMeasurements();
    const QStringList lines = exportLines(Journal::Measurements, "m.txt");
    ASSERT_EQ(lines.size(), 4);
    // Text mode adds a line with the system-locale short form of kNow and the table name, then
    // replaces each ";" with five spaces; lines[2] is the newer row.
    EXPECT_EQ(lines[0],
        "Время и дата: " + QLocale::system().toString(kNow, QLocale::ShortFormat) +
            ". Выполняется экспорт БД измерений устройства КТЗ-РПН из таблицы ktzrpnrecsarchive4242 в файл.");
    EXPECT_EQ(lines[1], QString(kMeasurementHeader).replace(";", "     "));
    EXPECT_EQ(lines[3], QString("02/01/2026 03:04:05.006;21;0;0;0;350;0;0;0;0;0;-7;").replace(";", "     "));
}

TEST_P(JournalExport, EventsKeepMinusOneAndMilliseconds)
{
    insert(Journal::Events,
        {{"KTZRPNRecordEventNumber", 5},
            {"KTZRPNRecordEventDateTime", DateTimeDays::encode(2025, 12, 31, 23, 59, 59, 999)},
            {"KTZRPNRecordEventFlag", 1}, {"KTZRPNRecordEventCode", -1},
            {"KTZRPNRecordEventCodeString", "Обрыв; датчика"}});
    // Events keep -1 and milliseconds, and a text holding ";" is written unquoted, so the line has
    // one more separator.
    EXPECT_EQ(exportLines(Journal::Events, "e.csv"),
        QStringList({"KTZRPNRecordEventDateTime;KTZRPNRecordEventFlag;KTZRPNRecordEventCode;"
                     "KTZRPNRecordEventCodeString;",
            "31/12/2025 23:59:59.999;1;-1;Обрыв; датчика;"}));
}

TEST_P(JournalExport, SwitchingsWithoutMillisecondsWithCounters)
{
    insert(Journal::Switchings,
        {{"KTZRPNSwitchRecordNumber", 1},
            {"KTZRPNSwitchRecordDateTime", DateTimeDays::encode(2026, 2, 3, 4, 5, 6, 789)},
            {"KTZRPNSwitchCommResource0", 12.34}, {"KTZRPNSwitchCurrent1", -1},
            {"KTZRPNSwitchSwNumberStr0", "7;-1;9;"}, {"KTZRPNSwitchSwNumberStr2", "1;2;"}});
    const QStringList lines = exportLines(Journal::Switchings, "s.csv");
    ASSERT_EQ(lines.size(), 2);
    const QStringList header = lines[0].split(';');
    const QStringList values = lines[1].split(';');
    const JournalDescription &j = journalDescription(Journal::Switchings);
    // Every grid column but the saving time, then the empty text after the last ";".
    ASSERT_EQ(header.size(), j.gridColumnCount() - 1 + 1);
    ASSERT_EQ(values.size(), header.size());
    EXPECT_EQ(header.first(), "KTZRPNSwitchRecordDateTime");
    // The time drops its 789 milliseconds. Current -1 becomes "0", and in "7;-1;9;" the -1 gives
    // SwNum2Priv0 the value 0.
    EXPECT_EQ(values.first(), "03/02/2026 04:05:06");
    const auto value = [&](const QString &name) { return values.value(header.indexOf(name)); };
    EXPECT_EQ(value("KTZRPNSwitchCommResource0"), "12.34");
    EXPECT_EQ(value("KTZRPNSwitchCurrent1"), "0");
    EXPECT_EQ(value("KTZRPNSwitchSwNum1Priv0"), "7");
    EXPECT_EQ(value("KTZRPNSwitchSwNum2Priv0"), "0");
    EXPECT_EQ(value("KTZRPNSwitchSwNum3Priv0"), "9");
    EXPECT_EQ(value("KTZRPNSwitchSwNum2Priv2"), "2");
    // Counters run numbers 1 to 50 within a drive, so SwNum1Priv1 directly follows SwNum50Priv0.
    EXPECT_EQ(header.indexOf("KTZRPNSwitchSwNum1Priv1"), header.indexOf("KTZRPNSwitchSwNum50Priv0") + 1);
    EXPECT_EQ(header.indexOf("KTZRPNSwitchRecordSavingDateTime"), -1);
}

TEST_P(JournalExport, EmptyJournalWritesTheHeadOnly)
{
    for (const QString name : {"empty.csv", "empty.txt"}) {
        const QStringList lines = exportLines(Journal::Measurements, name);
        // CSV writes only the header line; text mode also writes the first line with the time.
        ASSERT_EQ(lines.size(), name.endsWith(".csv") ? 1 : 2) << name.toStdString();
        EXPECT_EQ(lines.last(),
            exportFormatForPath(name) == ExportFormat::Csv
                ? kMeasurementHeader
                : QString(kMeasurementHeader).replace(";", "     "));
    }
}

TEST(ExportFormatForPath, CsvWhereTheNameHoldsDotCsvAsTyped)
{
    const struct {
        const char *path;
        ExportFormat format;
    } cases[] = {{"/tmp/m.csv", ExportFormat::Csv}, {"a.csv.txt", ExportFormat::Csv},
        {"A.CSV", ExportFormat::Text}, {"m.txt", ExportFormat::Text}, {"/x.csvdir/m", ExportFormat::Csv},
        {"mcsv", ExportFormat::Text}};
    // CSV is chosen wherever ".csv" appears in the path with that exact case, even before another
    // extension or in a directory name; "A.CSV" gives text.
    for (const auto &c : cases) EXPECT_EQ(exportFormatForPath(c.path), c.format) << c.path;
}

TEST_P(JournalExport, FailedExportLeavesTheOldFileWhole)
{
    twoMeasurements();
    const QString p = path("keep.csv");
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents\r\n");
    }
    // A data set without the export's columns fails before anything is moved over the file.
    DataSet other(db);
    // This data set has only the record number, so the export of the measurement columns fails.
    other.setStatement("select KTZRPNRecordNumber from " + quoteIdentifier(names.RecsArchiveTableName));
    ASSERT_TRUE(other.open());
    const ExportOutcome r = exportJournalToFile(
        other, Journal::Measurements, ExportFormat::Csv, names.RecsArchiveTableName, kNow, p, {});
    EXPECT_FALSE(r.ok);
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents\r\n"));
    // QDir::Hidden also lists dot-prefixed names, so a hidden temporary file left beside keep.csv
    // would be caught.
    EXPECT_EQ(QDir(dir.path()).entryList({"*keep*"}, QDir::Files | QDir::Hidden), QStringList {"keep.csv"})
        << "temporary file left";
}

TEST_P(JournalExport, JsonLinesNameTheFields)
{
    twoMeasurements();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const ExportOutcome r = writeJournalExport(opened(Journal::Measurements), Journal::Measurements,
        ExportFormat::JsonLines, names.RecsArchiveTableName, kNow, out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.records, 2);
    // Each of the two records ends in '\n', so splitting leaves a third, empty piece. Newest first
    // puts the older 03:04:05.006 row at index 1.
    const QList<QByteArray> lines = out.data().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject o = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(o.value("KTZRPNRecordDateTime").toString(), "2026-01-02T03:04:05.006");
    // Unlike CSV, where -1 becomes 0, JSON writes a null, and the key still counts toward the
    // number of export columns.
    EXPECT_TRUE(o.value("KTZRPNAirTemperature").isNull()) << "a missing sensor is no value";
    EXPECT_EQ(o.value("KTZRPNObmCurrent2").toInt(), 350);
    EXPECT_EQ(o.keys().size(), exportColumnNames(Journal::Measurements).size());
}

}  // namespace

// Runs the JournalExport tests once for each database backend.
KTZRPN_ON_BOTH_DATABASES(JournalExport);
