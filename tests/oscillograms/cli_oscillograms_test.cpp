// ktzrpn-cli oscillograms against the simulator: the list, one download stored once, the bulk
// copy, the export of stored ones as COMTRADE and CSV, and the JSON contract of failures, on the
// working file and on the server; the files exported from either are the same.
#include "tests/support/cli_run.h"
#include "tests/support/db_backends.h"
#include "tests/support/sim_child.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class CliOscillogramsTest : public ::testing::TestWithParam<DbBackend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(newWorkingDatabase(GetParam(), &url));
        ASSERT_TRUE(sim.startTcp()) << sim.error().toStdString();  // four oscillograms
    }
    CliRun run(const QStringList &words, bool link = true) { return runOn(url, words, link); }
    CliRun runOn(const QString &database, const QStringList &words, bool link = true)
    {
        QStringList args;
        if (link) args << "--tcp" << QString("127.0.0.1:%1").arg(sim.tcpPort());
        if (!database.isEmpty()) args << "--database" << database;
        return runCliProcess(args + QStringList {"--json", "--data-dir", dir.path(), "oscillograms"} + words);
    }
    // Every line of the output as an object; a line that is not one fails the test.
    static QList<QJsonObject> objects(const QString &out)
    {
        QList<QJsonObject> list;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
            QJsonParseError e;
            const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
            EXPECT_TRUE(d.isObject()) << line.toStdString();
            EXPECT_FALSE(line.contains("\n"));
            list << d.object();
        }
        return list;
    }

    QTemporaryDir dir;
    QString url;  // empty: the working file in dir
    SimChild sim;
};

TEST_P(CliOscillogramsTest, ListsDownloadsCopiesAndExports)
{
    const CliRun list = run({"list"});
    ASSERT_EQ(list.status, 0) << list.err.toStdString();
    const QList<QJsonObject> rows = objects(list.out);
    ASSERT_EQ(rows.size(), 5);
    const QRegularExpression iso("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(rows[i]["ok"].toBool());
        EXPECT_TRUE(iso.match(rows[i]["time"].toString()).hasMatch())
            << rows[i]["time"].toString().toStdString();
        if (i > 0) {
            EXPECT_GE(rows[i - 1]["time"].toString(), rows[i]["time"].toString());
        }
    }
    EXPECT_EQ(rows[4]["count"].toInt(), 4);
    EXPECT_EQ(rows[4]["summary"], QJsonValue(true));

    const QList<QJsonObject> first = objects(run({"download", "2"}).out);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0]["stored"].toBool());
    EXPECT_EQ(first[0]["db_number"].toInt(), 1);
    const QJsonObject again = objects(run({"download", "2"}).out).value(0);
    EXPECT_FALSE(again["stored"].toBool(true));
    EXPECT_TRUE(again.contains("db_number") && again["db_number"].isNull());  // absent, not left out

    const QList<QJsonObject> copy = objects(run({"copy"}).out);
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0]["stored"].toInt(), 3);
    EXPECT_EQ(copy[0]["skipped"].toInt(), 1);

    // Without a link the device is named.
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const CliRun comtrade = run({"export", "all", out, "--serial-number", "12255420"}, false);
    ASSERT_EQ(comtrade.status, 0) << comtrade.err.toStdString();
    const QList<QJsonObject> written = objects(comtrade.out);
    ASSERT_EQ(written.size(), 5);
    EXPECT_EQ(written[4]["summary"], QJsonValue(true));
    EXPECT_EQ(written[4]["written"].toInt(), 4);
    EXPECT_EQ(QDir(out).entryList({"*.cfg"}).size(), 4);
    EXPECT_EQ(QDir(out).entryList({"*.dat"}).size(), 4);
    // Neither a link nor a serial number: the only device of the database.
    QDir().mkpath(dir.filePath("out2"));
    const CliRun only = run({"export", "2", dir.filePath("out2")}, false);
    EXPECT_EQ(only.status, 0) << only.err.toStdString();
    ASSERT_EQ(run({"export", "1", out, "--format", "csv"}).status, 0);
    const QStringList csv = QDir(out).entryList({"*.csv"});
    ASSERT_EQ(csv.size(), 1);
    QFile f(QDir(out).filePath(csv[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines.size(), 2002);  // title, 2 000 samples, nothing after the last CR LF
    EXPECT_TRUE(lines[2000].startsWith("9.995,"));
    // The samples as numbers with ".", though the stored text has the locale's separator.
    int fractions = 0;
    for (int i = 1; i <= 2000 && i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].trimmed().split(',');
        ASSERT_EQ(fields.size(), 2) << lines[i].toStdString();
        bool ok = false;
        fields[1].toDouble(&ok);
        EXPECT_TRUE(ok) << lines[i].toStdString();
        fractions += fields[1].contains('.');
    }
    EXPECT_GT(fractions, 0);
}

TEST_P(CliOscillogramsTest, FailuresAreOneObjectWithKindAndMessage)
{
    struct Case {
        QStringList words;
        bool link;
        int status;
        const char *kind;
    } cases[] = {
        {{"download", "x"}, true, 2, "usage"},
        {{"download", "9"}, true, 1, "not-found"},
        {{"export", "3", dir.path(), "--serial-number", "12255420"}, false, 1, "not-found"},
        {{"export", "all", dir.path(), "--format", "pdf"}, false, 2, "usage"},
        {{"list"}, false, 2, "usage"},
    };
    for (const Case &c : cases) {
        const CliRun r = run(c.words, c.link);
        EXPECT_EQ(r.status, c.status) << c.words.join(' ').toStdString();
        const QList<QJsonObject> o = objects(r.out);
        ASSERT_EQ(o.size(), 1) << c.words.join(' ').toStdString();
        EXPECT_FALSE(o[0]["ok"].toBool(true));
        EXPECT_EQ(o[0]["error"].toString(), QString::fromLatin1(c.kind));
        EXPECT_FALSE(o[0]["message"].toString().isEmpty());
    }
}

// An exported name that links to the working database, or is a FIFO, is refused with words;
// the database and the FIFO stay as they were.
TEST_P(CliOscillogramsTest, ExportWritesNeitherOverTheDatabaseNorIntoAFifo)
{
    ASSERT_EQ(run({"copy"}).status, 0);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    ASSERT_EQ(run({"export", "1", out}).status, 0);
    ASSERT_EQ(run({"export", "1", out, "--format", "csv"}).status, 0);
    const QString cfg = QDir(out).filePath(QDir(out).entryList({"*.cfg"}).value(0));
    const QString csv = QDir(out).filePath(QDir(out).entryList({"*.csv"}).value(0));
    ASSERT_TRUE(QFile::remove(cfg) && QFile::remove(csv));
    const QString working = dir.filePath("ORB_KTZRPN_DATABASE.db");  // on a server: a name alone
    ASSERT_TRUE(QFile::link(working, cfg));
    ASSERT_EQ(::mkfifo(QFile::encodeName(csv).constData(), 0600), 0);
    const auto hash = [&] {
        QFile f(working);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray before = hash();
    for (const char *format : {"comtrade", "csv"}) {
        const CliRun r = run({"export", "1", out, "--format", format});
        EXPECT_EQ(r.status, 1) << format;
        const QJsonObject o = objects(r.out).value(0);
        EXPECT_EQ(o["error"].toString(), "file") << format;
        EXPECT_TRUE(o["message"].toString().contains(
            QLatin1String(format[1] == 'o' ? "is an open database" : "is a FIFO, not a regular file")))
            << o["message"].toString().toStdString();
    }
    EXPECT_EQ(hash(), before);
    EXPECT_TRUE(QFileInfo(cfg).isSymLink());
    struct stat st { };
    EXPECT_TRUE(::lstat(QFile::encodeName(csv).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
}

// The working file and the server side by side.
class CliOscillogramsFileAndServer : public CliOscillogramsTest
{ };

// The same oscillograms copied into the working file and into the server export to the same
// bytes.
TEST_P(CliOscillogramsFileAndServer, ExportTheSameFiles)
{
    const QString fromFile = dir.filePath("file"), fromServer = dir.filePath("server");
    for (const QString &database : {QString(), url}) {
        const QString out = database.isEmpty() ? fromFile : fromServer;
        QDir().mkpath(out);
        ASSERT_EQ(runOn(database, {"copy"}).status, 0);
        const CliRun comtrade = runOn(database, {"export", "all", out});
        ASSERT_EQ(comtrade.status, 0) << comtrade.err.toStdString();
        const CliRun csv = runOn(database, {"export", "all", out, "--format", "csv"});
        ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    }
    const QStringList names = QDir(fromFile).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names.size(), 4 * 3);
    ASSERT_EQ(QDir(fromServer).entryList(QDir::Files, QDir::Name), names);
    for (const QString &name : names) {
        QFile a(QDir(fromFile).filePath(name)), b(QDir(fromServer).filePath(name));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
}

KTZRPN_ON_BOTH_DATABASES(CliOscillogramsTest);
INSTANTIATE_TEST_SUITE_P(
    Db, CliOscillogramsFileAndServer, ::testing::Values(DbBackend::Server), dbBackendName);

}  // namespace
