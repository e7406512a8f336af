// The measurements page over a journal of 1 000 000 rows (made here, in a temporary
// directory): the time until the grid shows its first page after "Прочитать данные из
// базы", after a period, after a condition and after a title click, each beside the sqlite3
// program running the same statement to completion on the same file; and the resident
// memory. Prints one line per figure.
//
// With --server the working database is the tests' private PostgreSQL server (filled by
// COPY), and each anchor is psql replaying on that server the very statements the page sent
// for the figure, as the server logged them.
#include "browsing/browse_grid_model.h"
#include "browsing/browsing_controller.h"
#include "browsing/periods.h"
#include "common/clock.h"
#include "common/datetime_days.h"
#include "common/dialogs.h"
#include "config/config_records.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "database/journal_queries.h"
#include "devicedata/records.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include "tests/support/pg_server.h"
#include "tests/support/proc_status.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <array>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 1000000;
constexpr int kSecondsBetweenRecords = 30;
const QDate kFirstDay(2025, 1, 1);

// The window's share that the page needs: pages, status, boxes printed.
class BenchWorkbench : public Workbench
{
public:
    explicit BenchWorkbench(const QDateTime &now) : clock_(now)
    {
        auto *tabs = new QTabWidget;
        window_.setCentralWidget(tabs);
        for (int i = 0; i < kMainPageCount; ++i) {
            pages_[i] = new QWidget;
            tabs->addTab(pages_[i], QString::number(i));
        }
        tabs->setCurrentIndex(int(MainPage::ArchiveDB));
        window_.resize(1280, 900);
    }
    bool openDatabase(const QString &dir, const QString &url)
    {
        queries_ = std::make_unique<JournalQueries>(db_);
        const DatabaseConnection::OpenResult opened = db_.openWorking(dir, url);
        if (!opened.ok) std::printf("cannot open the database: %s\n", qPrintable(opened.error));
        return opened.ok;
    }
    void show() { window_.show(); }

    RequestEngine &engine() override { return engine_; }
    ExchangeLog &protocol() override { return log_; }
    DatabaseConnection *database() override { return &db_; }
    JournalQueries *journalQueries() override { return queries_.get(); }
    const Clock &clock() const override { return clock_; }
    DeviceDataState &deviceData() override { return deviceData_; }
    ConfigState &config() override { return config_; }
    QWidget *mainWindow() override { return &window_; }
    QWidget *page(MainPage p) const override { return pages_[int(p)]; }
    void setStatus(const QString &, bool) override { }
    DialogButton showMessage(
        const QString &caption, const QString &text, DialogIcon, const QList<DialogButton> &) override
    {
        std::printf("box %s: %s\n", qPrintable(caption), qPrintable(text));
        return DialogButton::Ok;
    }
    int execModal(QDialog *) override { return 0; }
    bool linkOpen() const override { return false; }
    void appendLogLine(const QString &) override { }

private:
    PinnedClock clock_;
    DeviceDataState deviceData_;
    ConfigState config_;
    QMainWindow window_;
    std::array<QWidget *, kMainPageCount> pages_ {};
    ExchangeLog log_;
    RequestEngine engine_ {log_};
    DatabaseConnection db_;
    std::unique_ptr<JournalQueries> queries_;
};

bool fill(DatabaseConnection &db, const QString &table)
{
    const double first = DateTimeDays::fromDate(kFirstDay);
    QSqlDatabase sql = db.database();
    sql.transaction();
    QSqlQuery q(sql);
    q.prepare("insert into " + quoteIdentifier(table) +
        " (KTZRPNRecordNumber,KTZRPNRecordDateTime,KTZRPNRecordSavingDateTime,KTZRPNBlockTemperature,"
        "KTZRPNAirTemperature,KTZRPNObmCurrent0,KTZRPNOilTemperature0) values (?,?,?,?,?,?,?)");
    for (int i = 0; i < kRows; ++i) {
        const double t = first + double(i) * kSecondsBetweenRecords / 86400.0;
        q.addBindValue(i + 1);
        q.addBindValue(t);
        q.addBindValue(t + 1);
        q.addBindValue(i % 90 - 20);
        q.addBindValue((i * 7) % 60 - 30);
        q.addBindValue(i % 1000);
        q.addBindValue(i % 70);
        if (!q.exec()) {
            std::printf("fill failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return sql.commit();
}

// The sqlite3 program runs the statement to completion, its rows thrown away.
double sqliteCliMs(const QString &cli, const QString &file, const QString &statement)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(cli, {"-batch", "-readonly", file, statement});
    p.waitForFinished(120000);
    return t.nsecsElapsed() / 1e6;
}

// The same rows as fill(), through psql's \copy from its standard input, in slices so that
// neither side holds them all.
bool fillServer(PgServer &server, const QString &database, const QString &table)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(PgServer::psqlPath(),
        {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.socketDir(), "-p",
            QString::number(PgServer::kPort), "-U", PgServer::kAdmin, "-d", database, "-c",
            "\\copy " + quoteIdentifier(table) +
                " (\"KTZRPNRecordNumber\",\"KTZRPNRecordDateTime\",\"KTZRPNRecordSavingDateTime\","
                "\"KTZRPNBlockTemperature\",\"KTZRPNAirTemperature\",\"KTZRPNObmCurrent0\","
                "\"KTZRPNOilTemperature0\") from pstdin csv"});
    if (!p.waitForStarted()) return false;
    const double first = DateTimeDays::fromDate(kFirstDay);
    QByteArray slice;
    for (int i = 0; i < kRows; ++i) {
        const double t = first + double(i) * kSecondsBetweenRecords / 86400.0;
        slice += QByteArray::number(i + 1) + ',' + QByteArray::number(t, 'g', 17) + ',' +
            QByteArray::number(t + 1, 'g', 17) + ',' + QByteArray::number(i % 90 - 20) + ',' +
            QByteArray::number((i * 7) % 60 - 30) + ',' + QByteArray::number(i % 1000) + ',' +
            QByteArray::number(i % 70) + '\n';
        if (slice.size() > (1 << 20) || i + 1 == kRows) {
            p.write(slice);
            slice.clear();
            while (p.bytesToWrite() > 0)
                if (!p.waitForBytesWritten(60000)) return false;
        }
    }
    p.closeWriteChannel();
    p.waitForFinished(300000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::printf("\\copy failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    // What the server's autovacuum does after so many inserts: the statistics and the
    // visibility map the planner uses.
    return server.psql(database, "vacuum analyze " + quoteIdentifier(table));
}

// The client that runs the same statements as the page for one figure, to completion, its
// rows thrown away.
class Anchor
{
public:
    virtual ~Anchor() = default;
    virtual const char *program() const = 0;
    // Before the page's selection.
    virtual void begin() { }
    // After it: the client's time. sqliteStatement is the statement the sqlite3 program runs.
    virtual double ms(const QString &sqliteStatement) = 0;
};

class SqliteAnchor : public Anchor
{
public:
    SqliteAnchor(const QString &cli, const QString &file) : cli_(cli), file_(file) { }
    const char *program() const override { return "sqlite3"; }
    double ms(const QString &sqliteStatement) override { return sqliteCliMs(cli_, file_, sqliteStatement); }

private:
    QString cli_;
    QString file_;
};

// The server logs every statement of the page's connection; psql replays in one session
// those logged since begin(): the page's own PREPAREs and EXECUTEs with their values.
class ServerAnchor : public Anchor
{
public:
    ServerAnchor(PgServer &server, const QString &database)
        : server_(server), database_(database), log_(server.socketDir() + "/server.log")
    { }
    const char *program() const override { return "psql"; }
    void begin() override
    {
        log_.close();
        if (!log_.open(QIODevice::ReadOnly)) std::printf("cannot read %s\n", qPrintable(log_.fileName()));
        log_.seek(log_.size());
    }
    double ms(const QString &) override
    {
        const QStringList statements = logged();
        QTemporaryFile script;
        if (statements.isEmpty() || !script.open()) {
            std::printf("no statements logged\n");
            return 0;
        }
        script.write((statements.join(";\n") + ";\n").toUtf8());
        script.flush();
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(PgServer::psqlPath(),
            {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", server_.socketDir(), "-p",
                QString::number(PgServer::kPort), "-U", PgServer::kAdmin, "-d", database_, "-f",
                script.fileName()});
        p.waitForFinished(120000);
        const double elapsed = t.nsecsElapsed() / 1e6;
        if (p.exitCode() != 0) std::printf("psql failed: %s\n", p.readAllStandardError().constData());
        std::printf("  psql replayed %lld statements\n", qlonglong(statements.size()));
        return elapsed;
    }

private:
    QStringList logged()
    {
        static const QByteArray kMark = "LOG:  statement: ";
        QStringList statements;
        QStringList prepared;
        for (const QByteArray &line : log_.readAll().split('\n')) {
            if (line.startsWith('\t') && !statements.isEmpty()) {  // the rest of a statement's text
                statements.last() += "\n" + QString::fromUtf8(line.mid(1));
                continue;
            }
            const int at = line.indexOf(kMark);
            if (at < 0) continue;
            const QString statement = QString::fromUtf8(line.mid(at + kMark.size()));
            const QStringList words = statement.split(' ');
            // Earlier selections' statements are let go here too: not in this session.
            if (words.value(0) == "PREPARE") prepared << words.value(1);
            if (words.value(0) == "DEALLOCATE" && !prepared.contains(words.value(1))) continue;
            statements << statement;
        }
        return statements;
    }

    PgServer &server_;
    QString database_;
    QFile log_;
};

// The time of one selection until its first page is painted.
template<typename F>
double firstPageMs(QTableView *grid, F select)
{
    QElapsedTimer t;
    t.start();
    select();
    grid->viewport()->repaint();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

void report(const char *what, double ms, const char *program, double cliMs, int rows)
{
    std::printf("%-44s %8.1f ms  %s %8.1f ms  ratio %.2f  (%d rows; targets: first page <= 300 ms, "
                "ratio <= 1.5)\n",
        what, ms, program, cliMs, cliMs > 0 ? ms / cliMs : 0.0, rows);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool onServer = app.arguments().contains("--server");
    QTemporaryDir dir;
    const QDate lastDay = kFirstDay.addDays(qint64(kRows) * kSecondsBetweenRecords / 86400);
    BenchWorkbench wb(QDateTime(lastDay, QTime(12, 0)));
    const DeviceTableNames names = DeviceTableNames::forSerial(12255420);
    const QString table = quoteIdentifier(names.RecsArchiveTableName);
    if (!dir.isValid()) return 1;
    std::unique_ptr<Anchor> anchor;
    QElapsedTimer t;
    if (onServer) {
        QString why;
        PgServer *server = PgServer::shared(&why);
        if (!server) {
            std::printf("no server: %s\n", qPrintable(why));
            return 1;
        }
        const QString database = server->createDatabase();
        if (database.isEmpty()) {
            std::printf("%s\n", qPrintable(server->error()));
            return 1;
        }
        if (!wb.openDatabase(dir.path(), server->url(database))) return 1;
        // Only the page's own session is logged: the row ids read behind are not its figure.
        if (!wb.database()->execute("set log_statement = 'all'")) {
            std::printf("%s\n", qPrintable(wb.database()->lastError()));
            return 1;
        }
        if (!ensureDeviceTables(*wb.database(), names).ok) return 1;
        t.start();
        if (!fillServer(*server, database, names.RecsArchiveTableName)) return 1;
        std::printf(
            "fixture: %d measurement rows copied into PostgreSQL in %.1f s\n", kRows, t.nsecsElapsed() / 1e9);
        anchor = std::make_unique<ServerAnchor>(*server, database);
        // Warm the table's pages into the server's cache, as a user's second look would find them.
        server->psql(database, "select count(*) from " + table);
    } else {
        const QString cli = QStandardPaths::findExecutable("sqlite3");
        if (cli.isEmpty()) {
            std::printf("sqlite3 is not installed (scripts/setup.sh installs it)\n");
            return 1;
        }
        if (!wb.openDatabase(dir.path(), QString())) return 1;
        if (!ensureDeviceTables(*wb.database(), names).ok) return 1;
        t.start();
        if (!fill(*wb.database(), names.RecsArchiveTableName)) return 1;
        std::printf("fixture: %d measurement rows written in %.1f s\n", kRows, t.nsecsElapsed() / 1e9);
        const QString file = DatabaseConnection::workingDatabasePath(dir.path());
        anchor = std::make_unique<SqliteAnchor>(cli, file);
        // Warm the file's pages into the cache, as a user's second look would find them.
        sqliteCliMs(cli, file, "select count(*) from " + table);
    }

    BrowsingController browsing(wb);
    wb.journalQueries()->setTables(names);
    wb.journalQueries()->detach();
    wb.show();
    QCoreApplication::processEvents();
    const BrowsingController::View &v = browsing.view(Journal::Measurements);
    DataSet &q = browsing.query(Journal::Measurements);
    // One figure: the page's time beside the client's on the same statements.
    const auto figure = [&](const char *what, const auto &select, const QString &sqliteStatement) {
        anchor->begin();
        const double ms = firstPageMs(v.grid, select);
        report(what, ms, anchor->program(), anchor->ms(sqliteStatement), q.recordCount());
    };

    figure(
        "all records (\"Прочитать данные из базы\")", [&] { v.allButton->click(); },
        defaultSelectStatement(Journal::Measurements, names.RecsArchiveTableName));

    v.period->setCurrentIndex(int(Period::CurrentMonth));
    browsing.EventDateChoosingChanged(v.period);
    const IntervalBounds b = intervalBounds(v.start->date(), v.end->date());
    QString intervalSql = intervalSelectStatement(Journal::Measurements, names.RecsArchiveTableName);
    intervalSql.replace(":Time0", QString::number(b.time0, 'g', 17))
        .replace(":Time1", QString::number(b.time1, 'g', 17));
    figure(
        "period \"Текущий месяц\"", [&] { v.intervalButton->click(); }, intervalSql);

    v.sign1->setCurrentText(">");
    v.value1->setText("50");
    figure(
        "condition \"Темп. блока, °С\" > 50", [&] { v.conditionButton->click(); },
        "select * from " + table + " where KTZRPNBlockTemperature > 50 order by KTZRPNRecordDateTime desc");

    v.allButton->click();
    QCoreApplication::processEvents();
    figure(
        "sort by \"Темп. блока КТЗ-РПН, °С\" (title click)", [&] { browsing.DBGrid8TitleClick(2); },
        "select * from " + table + " order by KTZRPNBlockTemperature asc");

    // Of the first figure, the share of the data set's open (the count and the first row ids);
    // then how long the other row ids take to read behind the shown page.
    v.allButton->click();
    q.close();
    QElapsedTimer open;
    open.start();
    q.open();
    const double openMs = open.nsecsElapsed() / 1e6;
    q.readAllRowIds();
    std::printf("  of which the data set's open (count, first %d row ids): %.1f ms; every row id held "
                "after %.1f ms\n",
        DataSet::kFirstRowIds, openMs, open.nsecsElapsed() / 1e6);

    std::printf("resident memory: %ld kB now, peak %ld kB (target <= 250 MB)\n", procStatusKb("VmRSS:"),
        procStatusKb("VmHWM:"));
    return 0;
}
