/*
 * Tests how the four per-device journal tables are created, named and typed, and how the service
 * clears one of them after asking the user. RecordingHost logs each host callback as a string, so
 * a test can compare the exact order of the wait box, the before-clear and after-clear callbacks,
 * and the close. Around each clear it closes and then reopens any data set it was given. The
 * ClearTables fixture creates the tables for one serial and inserts two measurements before each
 * test; scripted dialogs answer confirmations in queue order. The last test has two threads, each
 * on its own connection, create one device's tables at the same moment, on both database backends.
 */
#include "db_fixture.h"

#include "common/datetime_days.h"
#include "common/scripted_dialogs.h"
#include "database/data_set.h"
#include "database/device_tables.h"
#include "database/device_tables_service.h"
#include "tests/support/db_backends.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Returns -1 when the count query fails or yields no row, so a missing table reads as -1 and
// cannot be confused with an emptied table, which reads as 0.
int rowCount(DatabaseConnection &db, const QString &table)
{
    QSqlQuery q(db.database());
    // The name is quoted because names such as ktzrpnrecsarchive-2 hold a minus sign, which
    // unquoted SQL would parse as a subtraction.
    if (!q.exec("select count(*) from " + quoteIdentifier(table)) || !q.next()) return -1;
    return q.value(0).toInt();
}

// Returns the first column of the first row as text, or "<error>" when the query fails or returns
// nothing, so a failed query never equals an expected type name such as "text" or "real".
QString typeOf(DatabaseConnection &db, const QString &sql)
{
    QSqlQuery q(db.database());
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString("<error>");
}

// Records what the service asked of the main window, in order.
class RecordingHost : public DeviceTablesHost
{
public:
    // Returned from quietMode(); the quiet-mode tests expect that no dialogs and no wait box
    // appear while it is true.
    bool quiet = false;
    // Each entry is "wait:<text>", "close", "before:<table base>" or "after:<table base>:<0|1>",
    // and the tests compare the whole list in order.
    QStringList calls;
    DataSet *open = nullptr;  // a data set on the table, as the grids keep one

    bool quietMode() const override { return quiet; }
    void showWaitBox(const QString &text) override { calls << "wait:" + text; }
    void closeWaitBox() override { calls << "close"; }
    void beforeClear(Journal t) override
    {
        calls << QString("before:%1").arg(journalTableBase(t));
        // Closes the grid's data set before the service touches the table; afterClear reopens it,
        // which is why the grid in AsksWaitsClearsAndReports is open again with 0 records.
        if (open) open->close();
    }
    void afterClear(Journal t, bool cleared) override
    {
        // arg() turns the bool into 1 or 0, which gives entries such as
        // "after:ktzrpnrecsarchive:1" after a successful clear.
        calls << QString("after:%1:%2").arg(journalTableBase(t)).arg(cleared);
        if (open) open->open();
    }
};

class DeviceTables : public DbFixture
{
protected:
    // Always writes record number 1, so repeated calls differ only by time. SetUp adds 100.25 and
    // 101.25 and both rows are accepted, while ColumnTypesKeepTheirValues shows that two rows with
    // the same time are refused.
    void addMeasurement(const QString &table, double time)
    {
        QSqlQuery q(db.database());
        ASSERT_TRUE(q.prepare("insert into " + quoteIdentifier(table) +
            " (KTZRPNRecordNumber, KTZRPNRecordDateTime) values (1, ?)"));
        q.addBindValue(time);
        ASSERT_TRUE(q.exec());
    }
};

}  // namespace

// The first call creates all four journals in that order, the second creates nothing and keeps the
// inserted row, and after one table is dropped only that journal is reported as created.
TEST_F(DeviceTables, CreatedOnceAndNeverTwice)
{
    auto r = ensureDeviceTables(db, 12255420u);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.created,
        (QVector<Journal> {
            Journal::Measurements, Journal::Events, Journal::Switchings, Journal::Oscillograms}));
    for (Journal t : kAllJournals) EXPECT_TRUE(db.hasTable(r.names.name(t)));
    addMeasurement(r.names.RecsArchiveTableName, 40000.5);

    r = ensureDeviceTables(db, 12255420u);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.created.isEmpty());
    EXPECT_EQ(rowCount(db, r.names.RecsArchiveTableName), 1);

    // One table lost: only that one comes back.
    ASSERT_TRUE(db.execute(dropTableStatement(r.names.EventsArchiveTableName)));
    r = ensureDeviceTables(db, 12255420u);
    EXPECT_EQ(r.created, QVector<Journal> {Journal::Events});
}

// Tables whose names are a prefix or an extension of the device's name must not count as its
// table, so the measurements table for 12255420 is still created.
TEST_F(DeviceTables, NamesAreComparedExactly)
{
    ASSERT_TRUE(db.execute(CreateSQLQuery("Create recs table", "ktzrpnrecsarchive1225542")));
    ASSERT_TRUE(db.execute(CreateSQLQuery("Create recs table", "ktzrpnrecsarchive122554201")));
    const auto r = ensureDeviceTables(db, 12255420u);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.created.contains(Journal::Measurements));
    EXPECT_TRUE(db.hasTable("ktzrpnrecsarchive12255420"));
}

// 0xFFFFFFFE is 4294967294; the expected suffix -2 is that value read as a signed 32-bit number
// (4294967294 - 4294967296). The name then works with inserts, counts and recreateDeviceTable,
// which leaves the table empty.
TEST_F(DeviceTables, SerialOf2Pow31AndMoreGivesWorkingQuotedNames)
{
    const auto r = ensureDeviceTables(db, 0xFFFFFFFEu);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(db.hasTable("ktzrpnrecsarchive-2"));
    addMeasurement("ktzrpnrecsarchive-2", 1.5);
    EXPECT_EQ(rowCount(db, "ktzrpnrecsarchive-2"), 1);
    EXPECT_TRUE(recreateDeviceTable(db, Journal::Measurements, "ktzrpnrecsarchive-2"));
    EXPECT_EQ(rowCount(db, "ktzrpnrecsarchive-2"), 0);
}

TEST_F(DeviceTables, ColumnTypesKeepTheirValues)
{
    const auto r = ensureDeviceTables(db, 7u);
    ASSERT_TRUE(r.ok);
    // encode returns a fractional day count, and memcmp at the read-back checks that the stored
    // real returns with no rounding at all.
    const double time = DateTimeDays::encode(2026, 12, 13, 10, 11, 12, 345);
    const double saving = DateTimeDays::encode(2026, 12, 14);  // a whole day count
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.prepare("insert into " + quoteIdentifier(r.names.SwitchRecsArchiveTableName) +
        " (KTZRPNSwitchRecordNumber, KTZRPNSwitchRecordDateTime,"
        " KTZRPNSwitchRecordSavingDateTime, KTZRPNSwitchSwNumberStr0,"
        " KTZRPNSwitchSwNumberStr1, KTZRPNSwitchCommResource0, KTZRPNSwitchRpnNumber0)"
        " values (?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant &v : {QVariant(1), QVariant(time), QVariant(saving), QVariant("12;0;7;"),
             QVariant("0012;"), QVariant(99.25), QVariant(-1)})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

    DataSet ds(db);
    ds.setStatement(defaultSelectStatement(Journal::Switchings, r.names.SwitchRecsArchiveTableName));
    ASSERT_TRUE(ds.open()) << ds.lastError().toStdString();
    const double back = ds.fieldDateTime("KTZRPNSwitchRecordDateTime");
    EXPECT_EQ(std::memcmp(&back, &time, sizeof back), 0);  // bit for bit
    EXPECT_EQ(ds.fieldDateTime("KTZRPNSwitchRecordSavingDateTime"), saving);
    // Values that look numeric, "12;0;7;" and "0012;" with its leading zeros, must come back
    // exactly as stored text.
    EXPECT_EQ(ds.fieldString("KTZRPNSwitchSwNumberStr0"), "12;0;7;");
    EXPECT_EQ(ds.fieldString("KTZRPNSwitchSwNumberStr1"), "0012;");
    EXPECT_EQ(ds.fieldDouble("KTZRPNSwitchCommResource0"), 99.25);
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchRpnNumber0"), -1);
    // The insert names no value for this column, so it reads its default of 0.
    EXPECT_EQ(ds.fieldInt("KTZRPNSwitchMoment2"), 0);  // default 0
    const QString table = quoteIdentifier(r.names.SwitchRecsArchiveTableName);
    EXPECT_EQ(typeOf(db, "select typeof(KTZRPNSwitchSwNumberStr0) from " + table), "text");
    EXPECT_EQ(typeOf(db, "select typeof(KTZRPNSwitchRecordDateTime) from " + table), "real");

    // The key refuses a second row of the same time.
    ASSERT_TRUE(ds.append());
    ds.setFieldValue("KTZRPNSwitchRecordNumber", 2);
    ds.setFieldValue("KTZRPNSwitchRecordDateTime", time);
    EXPECT_FALSE(ds.post());
    EXPECT_FALSE(ds.lastError().isEmpty());
    ds.cancel();
    EXPECT_EQ(rowCount(db, r.names.SwitchRecsArchiveTableName), 1);
}

// ---- the four clear operations ----

class ClearTables : public DeviceTables
{
protected:
    void SetUp() override
    {
        DeviceTables::SetUp();
        // Every ClearTables test starts with the tables for serial 12255420 and two measurement
        // rows.
        ASSERT_TRUE(service.ensureTables(12255420u).ok);
        addMeasurement(service.names().RecsArchiveTableName, 100.25);
        addMeasurement(service.names().RecsArchiveTableName, 101.25);
    }

    RecordingHost host;
    ScopedScriptedDialogs ui;
    // Declared after host and ui, so it is constructed after both (members initialise in
    // declaration order) and destroyed before them, since it takes the host by reference.
    DeviceTablesService service {db, host};
};

TEST_F(ClearTables, AsksWaitsClearsAndReports)
{
    DataSet grid(db);
    grid.setStatement(defaultSelectStatement(Journal::Measurements, service.names().RecsArchiveTableName));
    ASSERT_TRUE(grid.open());
    ASSERT_EQ(grid.recordCount(), 2);
    // With the grid handed to the host, it is closed and reopened around the clear; the checks
    // that it is open with 0 records show it read the emptied table.
    host.open = &grid;
    // The single Ok answers the confirmation; the success message is the second of the two dialogs
    // shown.
    ui.buttonAnswers.enqueue(DialogButton::Ok);

    ASSERT_TRUE(service.clearTable(Journal::Measurements)) << service.lastError().toStdString();
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_EQ(ui.shown[0].caption, "Подтверждение удаления");
    EXPECT_EQ(ui.shown[0].text, "Удалить все записи из таблицы измерений устройства КТЗ-РПН?");
    EXPECT_EQ(ui.shown[0].buttons, (QList<DialogButton> {DialogButton::Ok, DialogButton::Cancel}));
    EXPECT_EQ(ui.shown[1].caption, "Успешное выполнение");
    EXPECT_EQ(ui.shown[1].text, "Очистка БД измерений устройства КТЗ-РПН выполнена успешно.");
    // The wait box comes first and its close comes last, with both clear callbacks between them.
    EXPECT_EQ(host.calls,
        (QStringList {"wait:Идет очистка данных БД измерений. Пожалуйста, подождите.",
            "before:ktzrpnrecsarchive", "after:ktzrpnrecsarchive:1", "close"}));
    EXPECT_EQ(rowCount(db, service.names().RecsArchiveTableName), 0);
    EXPECT_TRUE(grid.isOpen());
    EXPECT_EQ(grid.recordCount(), 0);
}

TEST_F(ClearTables, EachTableHasItsTexts)
{
    const struct {
        Journal t;
        const char *question, *wait, *success;
    } cases[] = {
        {Journal::Events, "Удалить все записи из таблицы событий устройства КТЗ-РПН?",
            "Идет очистка данных БД событий. Пожалуйста, подождите.",
            "Очистка БД событий устройства КТЗ-РПН выполнена успешно."},
        {Journal::Switchings, "Удалить все записи из таблицы переключений устройства КТЗ-РПН?",
            "Идет очистка данных БД переключений. Пожалуйста, подождите.",
            "Очистка БД переключений устройства КТЗ-РПН выполнена успешно."},
        {Journal::Oscillograms, "Удалить все записи из таблицы осциллограмм устройства КТЗ-РПН?",
            "Идет очистка данных БД осциллограмм. Пожалуйста, подождите.",
            "Очистка БД осциллограмм устройства КТЗ-РПН выполнена успешно."},
    };
    for (const auto &c : cases) {
        ui.clear();
        host.calls.clear();
        ASSERT_TRUE(service.clearTable(c.t));
        EXPECT_TRUE(ui.wasShown("Подтверждение удаления", c.question));
        EXPECT_TRUE(ui.wasShown("Успешное выполнение", c.success));
        EXPECT_EQ(host.calls.first(), QString("wait:") + c.wait);
        EXPECT_TRUE(db.hasTable(service.names().name(c.t)));
    }
}

TEST_F(ClearTables, QuietModeAsksNothingAndShowsNothing)
{
    // No answer is queued in quiet mode, yet the clear goes ahead and empties the table.
    host.quiet = true;
    ASSERT_TRUE(service.clearTable(Journal::Measurements));
    EXPECT_TRUE(ui.shown.isEmpty());
    EXPECT_EQ(host.calls, (QStringList {"before:ktzrpnrecsarchive", "after:ktzrpnrecsarchive:1"}));
    EXPECT_EQ(rowCount(db, service.names().RecsArchiveTableName), 0);
}

TEST_F(ClearTables, CancelChangesNothing)
{
    ui.buttonAnswers.enqueue(DialogButton::Cancel);
    // A false return together with wasCancelled() marks a cancel as distinct from a failure; no
    // host callback runs and both rows stay.
    EXPECT_FALSE(service.clearTable(Journal::Measurements));
    EXPECT_TRUE(service.wasCancelled());
    EXPECT_EQ(ui.shown.size(), 1);
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(rowCount(db, service.names().RecsArchiveTableName), 2);
}

TEST_F(ClearTables, FailureClosesTheWaitBoxBeforeTheError)
{
    DeviceTableNames gone = service.names();
    // Dropping the events table makes the clear fail. The log still records "after:...:0", ends
    // with "close", and the second dialog shows lastError().
    ASSERT_TRUE(db.execute(dropTableStatement(gone.EventsArchiveTableName)));
    service.setNames(gone);
    ui.buttonAnswers.enqueue(DialogButton::Ok);
    EXPECT_FALSE(service.clearTable(Journal::Events));
    EXPECT_FALSE(service.wasCancelled());
    EXPECT_FALSE(service.lastError().isEmpty());
    EXPECT_EQ(host.calls.last(), "close");
    EXPECT_TRUE(host.calls.contains("after:ktzrpneventsarchive:0"));
    ASSERT_EQ(ui.shown.size(), 2);
    EXPECT_EQ(ui.shown[1].caption, "Ошибка");
    EXPECT_EQ(ui.shown[1].text, service.lastError());

    // Quiet: the same failure only reaches the caller.
    ui.clear();
    // In quiet mode the same failure returns false and shows no dialog at all.
    host.quiet = true;
    EXPECT_FALSE(service.clearTable(Journal::Events));
    EXPECT_TRUE(ui.shown.isEmpty());
}

TEST_F(ClearTables, DataSetLeftOpenDoesNotBlockTheDrop)
{
    // A grid the main window forgot to close, in the middle of reading and writing.
    DataSet grid(db);
    grid.setStatement(defaultSelectStatement(Journal::Measurements, service.names().RecsArchiveTableName));
    // next(), append() and post() leave the grid mid-use with a third row written. host.open is
    // not set, so nothing closes the grid, and the clear must still empty the table.
    ASSERT_TRUE(grid.open());
    grid.next();
    ASSERT_TRUE(grid.append());
    grid.setFieldValue("KTZRPNRecordDateTime", 500.5);
    ASSERT_TRUE(grid.post());
    host.quiet = true;
    ASSERT_TRUE(service.clearTable(Journal::Measurements)) << service.lastError().toStdString();
    EXPECT_EQ(rowCount(db, service.names().RecsArchiveTableName), 0);
    // The same data set writes into the new table after a reopen.
    grid.close();
    // Reopening the same data set after the clear lets it post into the new table, giving a count
    // of 1.
    ASSERT_TRUE(grid.open());
    ASSERT_TRUE(grid.append());
    grid.setFieldValue("KTZRPNRecordDateTime", 600.5);
    EXPECT_TRUE(grid.post()) << grid.lastError().toStdString();
    EXPECT_EQ(rowCount(db, service.names().RecsArchiveTableName), 1);
}

// Two writers meet a new controller at the same moment, each on its own connection (as two
// collector jobs, or a workstation beside a collector): both have its tables, neither fails.
class DeviceTablesTogether : public DbBackendTest
{ };

// Each of the 25 serials gets a fresh pair of threads, and each thread opens its own connection to
// the same data directory.
TEST_P(DeviceTablesTogether, TwoConnectionsCreatingOneDevicesTablesBothSucceed)
{
    constexpr int kDevices = 25;
    const QString dataDir = dir.path();
    for (quint32 serial = 1000; serial < 1000 + kDevices; ++serial) {
        // Reset for every serial; each thread increments it and then yields until both have
        // arrived, so both calls to ensureDeviceTables start together.
        std::atomic<int> ready {0};
        // Slot k is written only by thread k and read only after both joins.
        QString errors[2];
        const auto writer = [&](int k) {
            DatabaseConnection own;
            const auto opened = own.openWorking(dataDir, url);
            if (!opened.ok) {
                errors[k] = opened.error;
                return;
            }
            // Both read the table list before either creates anything, as often as not.
            for (++ready; ready < 2;) std::this_thread::yield();
            const EnsureTablesResult r = ensureDeviceTables(own, serial);
            if (!r.ok) errors[k] = r.error;
        };
        std::thread first(writer, 0), second(writer, 1);
        first.join();
        second.join();
        for (const QString &e : errors) EXPECT_TRUE(e.isEmpty()) << serial << ": " << e.toStdString();
        const DeviceTableNames names = DeviceTableNames::forSerial(serial);
        // The check runs on the fixture's own connection, a third one, so it sees what the writers
        // committed.
        for (Journal t : kAllJournals) EXPECT_TRUE(db.hasTable(names.name(t))) << names.name(t).toStdString();
    }
}

// Instantiates the parameterised tests once for each database backend.
KTZRPN_ON_BOTH_DATABASES(DeviceTablesTogether);
