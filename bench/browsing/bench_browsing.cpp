// The measurements page over a journal of 1 000 000 rows (made here, in a temporary
// directory): the time until the grid shows its first page after "Прочитать данные из
// базы", after a period, after a condition and after a title click, each beside the sqlite3
// program running the same statement to completion on the same file; and the resident
// memory. Prints one line per figure.
#include "browsing/browse_grid_model.h"
#include "browsing/browsing_controller.h"
#include "browsing/periods.h"
#include "common/clock.h"
#include "common/dialogs.h"
#include "database/database_connection.h"
#include "database/datetime_days.h"
#include "database/device_tables.h"
#include "database/journal_queries.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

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
    bool openDatabase(const QString &dir)
    {
        queries_ = std::make_unique<JournalQueries>(db_);
        return db_.openWorking(dir).ok;
    }
    void show() { window_.show(); }

    RequestEngine &engine() override { return engine_; }
    ExchangeLog &protocol() override { return log_; }
    DatabaseConnection *database() override { return &db_; }
    JournalQueries *journalQueries() override { return queries_.get(); }
    const Clock &clock() const override { return clock_; }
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

void report(const char *what, double ms, double cliMs, int rows)
{
    std::printf("%-44s %8.1f ms  sqlite3 %8.1f ms  ratio %.2f  (%d rows; targets: first page <= 300 ms, "
                "ratio <= 1.5)\n",
        what, ms, cliMs, cliMs > 0 ? ms / cliMs : 0.0, rows);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString cli = QStandardPaths::findExecutable("sqlite3");
    if (cli.isEmpty()) {
        std::printf("sqlite3 is not installed (scripts/setup.sh installs it)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QDate lastDay = kFirstDay.addDays(qint64(kRows) * kSecondsBetweenRecords / 86400);
    BenchWorkbench wb(QDateTime(lastDay, QTime(12, 0)));
    if (!dir.isValid() || !wb.openDatabase(dir.path())) return 1;
    const DeviceTableNames names = DeviceTableNames::forSerial(12255420);
    if (!ensureDeviceTables(*wb.database(), names).ok) return 1;
    QElapsedTimer t;
    t.start();
    if (!fill(*wb.database(), names.RecsArchiveTableName)) return 1;
    std::printf("fixture: %d measurement rows written in %.1f s\n", kRows, t.nsecsElapsed() / 1e9);
    const QString file = DatabaseConnection::workingDatabasePath(dir.path());
    const QString table = quoteIdentifier(names.RecsArchiveTableName);

    BrowsingController browsing(wb);
    wb.journalQueries()->setTables(names);
    wb.journalQueries()->detach();
    wb.show();
    QCoreApplication::processEvents();
    const BrowsingController::View &v = browsing.view(Journal::Measurements);
    DataSet &q = browsing.query(Journal::Measurements);

    // Warm the file's pages into the cache, as a user's second look would find them.
    sqliteCliMs(cli, file, "select count(*) from " + table);

    const double all = firstPageMs(v.grid, [&] { v.allButton->click(); });
    report("all records (\"Прочитать данные из базы\")", all,
        sqliteCliMs(cli, file, defaultSelectStatement(Journal::Measurements, names.RecsArchiveTableName)),
        q.recordCount());

    v.period->setCurrentIndex(int(Period::CurrentMonth));
    browsing.EventDateChoosingChanged(v.period);
    const double period = firstPageMs(v.grid, [&] { v.intervalButton->click(); });
    const IntervalBounds b = intervalBounds(v.start->date(), v.end->date());
    QString intervalSql = intervalSelectStatement(Journal::Measurements, names.RecsArchiveTableName);
    intervalSql.replace(":Time0", QString::number(b.time0, 'g', 17))
        .replace(":Time1", QString::number(b.time1, 'g', 17));
    report("period \"Текущий месяц\"", period, sqliteCliMs(cli, file, intervalSql), q.recordCount());

    v.sign1->setCurrentText(">");
    v.value1->setText("50");
    const double condition = firstPageMs(v.grid, [&] { v.conditionButton->click(); });
    report("condition \"Темп. блока, °С\" > 50", condition,
        sqliteCliMs(cli, file,
            "select * from " + table +
                " where KTZRPNBlockTemperature > 50 order by KTZRPNRecordDateTime desc"),
        q.recordCount());

    v.allButton->click();
    QCoreApplication::processEvents();
    const double sort = firstPageMs(v.grid, [&] { browsing.DBGrid8TitleClick(2); });
    report("sort by \"Темп. блока КТЗ-РПН, °С\" (title click)", sort,
        sqliteCliMs(cli, file, "select * from " + table + " order by KTZRPNBlockTemperature asc"),
        q.recordCount());

    // Of the first figure, the share of the data set's open (the count and the first row ids);
    // then how long the other row ids take to read behind the shown page.
    v.allButton->click();
    q.close();
    QElapsedTimer open;
    open.start();
    q.open();
    const double openMs = open.nsecsElapsed() / 1e6;
    q.readAllRowIds();
    std::printf("  of which the data set's open (count, first %d row ids): %.1f ms; every row id held after "
                "%.1f ms\n",
        DataSet::kFirstRowIds, openMs, open.nsecsElapsed() / 1e6);

    std::printf("resident memory: %ld kB now, peak %ld kB (target <= 250 MB)\n", procStatusKb("VmRSS:"),
        procStatusKb("VmHWM:"));
    return 0;
}
