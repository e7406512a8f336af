/*
 * Tests saving one device's data into a separate SQLite data file, checking such files on load,
 * and choosing which paths may be written. addDevice fills a working database with journal,
 * configuration and event-code rows. A file is then written with writeDeviceDataFile, reopened
 * with openDataFile and compared row by row with the source. DeviceDataFile runs on both working
 * backends; DeviceDataFileCheck uses only the SQLite fixture, since data files are always SQLite.
 * proposedDataFileName fixes the suggested file name.
 */
#include "db_fixture.h"

#include "database/device_data_file.h"
#include "database/device_tables.h"
#include "schema/journal_tables.h"
#include "tests/support/db_backends.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

constexpr qint32 kSerialA = 12255420;
constexpr qint32 kSerialB = 777;

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

// Runs the query through db.sql and joins each row's cells with '|', so results from two databases
// compare as plain text; a failed query is reported and yields no rows.
QStringList rowsOf(DatabaseConnection &db, const QString &sql)
{
    QStringList rows;
    QSqlQuery q(db.database());
    EXPECT_TRUE(q.exec(db.sql(sql))) << sql.toStdString();
    while (q.next()) {
        QStringList cells;
        // A server's null keeps its column's type and would read as 0.
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? u("null") : q.value(i).toString());
        rows << cells.join('|');
    }
    return rows;
}

// Every row of every table of an SQLite file in stored order, each value with its kind (a time
// stored as text or a whole number as a double would differ).
QStringList fileRows(DatabaseConnection &db)
{
    QStringList rows;
    for (const QString &table : db.tableNames()) {
        QSqlQuery q(db.database());
        EXPECT_TRUE(q.exec(u("SELECT * FROM %1 ORDER BY rowid").arg(quoteIdentifier(table))));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // Doubles are printed to 17 significant digits so any stored difference shows; the
                // type name in front tells a time stored as text from one stored as a number.
                cells << (v.isNull() ? u("null")
                                     : QString::fromLatin1(v.typeName()) + u(":") +
                            (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                             : v.toString()));
            }
            rows << table + u(": ") + cells.join('|');
        }
    }
    return rows;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty, so the byte checks fail instead of stopping.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A device with rows in every journal, a configuration row in both tables and a text that
// marks it in the file's bytes.
void addDevice(DatabaseConnection &db, qint32 serial, int records, const QString &marker)
{
    ASSERT_TRUE(ensureDeviceTables(db, quint32(serial)).ok);
    const DeviceTableNames names = DeviceTableNames::forSerial(quint32(serial));
    QStringList sql;
    // Record i gets time 40000 + i, plus 0.25 when i is odd: i = 1 gives 40001.25 and i = 2 gives
    // 40002, so both fractional and whole times are written.
    for (Journal j : kRecordJournals)
        for (int i = 1; i <= records; ++i)
            sql << u("INSERT INTO %1 (%2, %3) VALUES (%4, %5)")
                       .arg(quoteIdentifier(names.name(j)), journalDescription(j).recordNumberColumn(),
                           journalDescription(j).recordTimeColumn())
                       .arg(i)
                       .arg(QString::number(40000 + i + 0.25 * (i % 2), 'g', 17));
    sql << u("INSERT INTO ktzvkdeviceconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, "
             "VIVEDDeviceProgramVersion) VALUES (1, %1, 'v%1')")
               .arg(serial);
    sql << u("INSERT INTO ktzvkcontrolconfigparameters (VIVEDRecNumber, VIVEDDeviceSerialNumber, KTZRPNK0) "
             "VALUES (1, %1, 1.5)")
               .arg(serial);
    // The event code is the serial modulo 1000, 420 for device A and 777 for device B, so the two
    // devices add different codes.
    sql << u("INSERT INTO ktzvkeventcodes VALUES (%1, '%2')").arg(serial % 1000).arg(marker);
    // All rows of one device go in a single transaction; a failure shows the connection's last
    // error.
    ASSERT_TRUE(db.executeInTransaction(sql)) << db.lastError().toStdString();
}

// Saving, on the working file and on the server alike.
class DeviceDataFile : public DbBackendTest
{ };

// The load check and the protected targets: data files are SQLite files.
class DeviceDataFileCheck : public DbFixture
{ };

TEST_P(DeviceDataFile, HoldsOnlyTheChosenDeviceAndLoadsWithTheSameRows)
{
    addDevice(db, kSerialA, 3, u("отметкаА"));
    addDevice(db, kSerialB, 2, u("markerB"));
    // Rows the other device once had and lost: they must not linger in free pages either.
    ASSERT_TRUE(db.execute(u("DELETE FROM ktzrpnrecsarchive777 WHERE KTZRPNRecordNumber = 1")));

    const QString file = path(u("КТЗРПН_12255420_5-3-2011.arp"));
    const DataFileWriteResult w = writeDeviceDataFile(db, kSerialA, file, {});
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    // Three records in each record journal of device A make the 9 counted; device B's rows are not
    // counted.
    EXPECT_EQ(w.records, 9);
    // A successful write must leave no side files named after the target, such as temporary
    // copies.
    EXPECT_EQ(QDir(dir.path()).entryList({u("*.arp.*")}, QDir::Files), QStringList());

    DatabaseConnection loaded;
    ASSERT_TRUE(loaded.openDataFile(file).ok);
    const DataFileCheck check = checkDeviceDataFile(loaded);
    EXPECT_TRUE(check.valid) << check.error.toStdString();
    EXPECT_EQ(check.serialNumber, kSerialA);
    QStringList expected;
    const DeviceTableNames names = DeviceTableNames::forSerial(quint32(kSerialA));
    for (Journal j : kAllJournals) expected << names.name(j);
    expected << u("ktzvkcontrolconfigparameters") << u("ktzvkdeviceconfigparameters") << u("ktzvkeventcodes");
    expected.sort();
    // The loaded file holds device A's journal tables and the three shared tables, nothing more;
    // the list is sorted to match.
    EXPECT_EQ(loaded.tableNames(), expected);
    for (const QString &sql : {u("SELECT * FROM ktzrpnrecsarchive12255420 ORDER BY 1"),
             u("SELECT * FROM ktzrpneventsarchive12255420 ORDER BY 1"),
             u("SELECT * FROM ktzrpnswitchrecsarchive12255420 ORDER BY 1"),
             u("SELECT * FROM ktzvkdeviceconfigparameters WHERE VIVEDDeviceSerialNumber = 12255420"),
             u("SELECT * FROM ktzvkeventcodes ORDER BY 1")})
        EXPECT_EQ(rowsOf(loaded, sql).join('\n').toStdString(), rowsOf(db, sql).join('\n').toStdString());
    // The control configuration table keeps only device A's row, though the working database also
    // holds one for B.
    EXPECT_EQ(rowsOf(loaded, u("SELECT VIVEDDeviceSerialNumber FROM ktzvkcontrolconfigparameters")),
        QStringList {u("12255420")});
    // Nothing of the other device in the bytes; the data file is only read.
    const QByteArray bytes = bytesOf(file);
    EXPECT_FALSE(bytes.contains("ktzrpnrecsarchive777"));
    EXPECT_TRUE(bytes.contains(u("отметкаА").toUtf8()));
    // A data file is opened only for reading, so any change is refused.
    EXPECT_FALSE(loaded.execute(u("DELETE FROM ktzvkeventcodes")));

    // The same devices saved from a working file: the same rows of the same kinds, in the
    // same order.
    QTemporaryDir other;
    DatabaseConnection reference;
    ASSERT_TRUE(reference.openWorking(other.path()).ok);
    addDevice(reference, kSerialA, 3, u("отметкаА"));
    addDevice(reference, kSerialB, 2, u("markerB"));
    const QString referenceFile = other.filePath(u("reference.arp"));
    ASSERT_TRUE(writeDeviceDataFile(reference, kSerialA, referenceFile, {}).ok);
    DatabaseConnection referenceLoaded;
    ASSERT_TRUE(referenceLoaded.openDataFile(referenceFile).ok);
    const QStringList rows = fileRows(referenceLoaded);
    // 3 * 3 + 2 + 2 counts A's nine journal rows, its two configuration rows and the two
    // event-code rows.
    EXPECT_EQ(rows.size(), 3 * 3 + 2 + 2);
    // On the server backend this demands that the saved file stores every value with the same type
    // as a file saved from a working SQLite database.
    EXPECT_EQ(fileRows(loaded).join('\n').toStdString(), rows.join('\n').toStdString());
}

TEST_P(DeviceDataFile, AFailedWriteLeavesTheOldFileWhole)
{
    addDevice(db, kSerialA, 1, u("a"));
    // A measurements table of an older layout: the copy of its columns fails.
    ASSERT_TRUE(db.executeInTransaction({u("DROP TABLE ktzrpnrecsarchive12255420"),
        u("CREATE TABLE ktzrpnrecsarchive12255420 (x INTEGER)")}));
    const QString file = path(u("old.arp"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    const DataFileWriteResult w = writeDeviceDataFile(db, kSerialA, file, {});
    // The error text must not be empty when the write fails, so the user always gets a reason.
    EXPECT_FALSE(w.ok);
    EXPECT_FALSE(w.error.isEmpty());
    // The old bytes survive the failed write, and no side file is left behind.
    EXPECT_EQ(bytesOf(file), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList({u("old.arp.*")}, QDir::Files), QStringList());
}

// Which databases pass the load check, and for which device.
TEST_F(DeviceDataFileCheck, CheckFindsTheDeviceOrRefuses)
{
    struct Case {
        const char *what;
        QStringList sql;
        bool valid;
        qint32 serial;
    };
    const QString configRows = u("INSERT INTO %1 (VIVEDRecNumber, VIVEDDeviceSerialNumber) VALUES (1, %2)");
    // Creates the record-journal tables of one serial with the same statements the schema uses.
    const auto tablesOf = [](qint32 serial) {
        QStringList sql;
        const DeviceTableNames n = DeviceTableNames::forSerial(quint32(serial));
        for (Journal j : kRecordJournals) sql << CreateSQLQuery(createMode(j), n.name(j));
        return sql;
    };
    const auto rowsFor = [&](qint32 serial) {
        return QStringList {configRows.arg(u("ktzvkdeviceconfigparameters")).arg(serial),
            configRows.arg(u("ktzvkcontrolconfigparameters")).arg(serial)};
    };
    const Case cases[] = {
        {"one device", tablesOf(kSerialA) + rowsFor(kSerialA), true, kSerialA},
        // The working database of two devices: the last measurements table listed decides.
        {"two devices", tablesOf(kSerialA) + tablesOf(kSerialB) + rowsFor(kSerialA) + rowsFor(kSerialB), true,
            kSerialB},
        {"configuration of the other device only",
            tablesOf(kSerialA) + tablesOf(kSerialB) + rowsFor(kSerialA), false, kSerialB},
        {"no control configuration row",
            tablesOf(kSerialA) + QStringList {configRows.arg(u("ktzvkdeviceconfigparameters")).arg(kSerialA)},
            false, kSerialA},
        {"no switchings table", tablesOf(kSerialA).mid(0, 2) + rowsFor(kSerialA), false, kSerialA},
        {"measurements table of other columns",
            QStringList {u("CREATE TABLE ktzrpnrecsarchive5 (x)")} + tablesOf(5).mid(1) + rowsFor(5), false,
            5},
        {"a name that is no number", QStringList {u("CREATE TABLE ktzrpnrecsarchiveX (x)")}, false, 0},
        {"no tables", {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir d;
        DatabaseConnection maker;
        ASSERT_TRUE(maker.openWorking(d.path()).ok);
        // The || lets the no-tables case pass whatever executeInTransaction returns for an empty
        // list.
        ASSERT_TRUE(maker.executeInTransaction(c.sql) || c.sql.isEmpty()) << maker.lastError().toStdString();
        // The maker's connection is closed before the same file is opened again as a data file.
        maker.close();
        DatabaseConnection file;
        ASSERT_TRUE(file.openDataFile(DatabaseConnection::workingDatabasePath(d.path())).ok);
        const DataFileCheck r = checkDeviceDataFile(file);
        EXPECT_EQ(r.valid, c.valid) << r.error.toStdString();
        EXPECT_EQ(r.serialNumber, c.serial);
        // An error text is required exactly when the file is refused, and forbidden when it is
        // accepted.
        EXPECT_EQ(r.error.isEmpty(), c.valid);
    }
}

TEST_F(DeviceDataFileCheck, TheOpenDatabasesAndTheirCompanionsAreNoTarget)
{
    const QString working = db.filePath();
    const QString link = path(u("link.arp"));
    ASSERT_TRUE(QFile::link(working, link));
    const QString loaded = path(u("loaded.arp"));
    struct Case {
        QString target;
        bool refused;
    };
    // Refused are the working file, its -wal and -journal companions, a link to it, the same path
    // through /./ and the loaded file; allowed are a new name and the working name with .arp
    // added, so only whole paths and exact companion suffixes match, not prefixes.
    const Case cases[] = {{working, true}, {working + u("-wal"), true}, {working + u("-journal"), true},
        {link, true}, {dir.path() + u("/./") + QFileInfo(working).fileName(), true}, {loaded, true},
        {path(u("new.arp")), false}, {working + u(".arp"), false}};
    for (const Case &c : cases)
        EXPECT_EQ(isProtectedDataFileTarget(c.target, {working, loaded}), c.refused)
            << c.target.toStdString();
}

// Every DeviceDataFile test runs once against each working database backend.
KTZRPN_ON_BOTH_DATABASES(DeviceDataFile);

TEST(DataFileName, SerialAndDateWithoutLeadingZeros)
{
    // Day and month have no leading zeros and come in day-month-year order: 5 March 2011 becomes
    // 5-3-2011.
    EXPECT_EQ(
        proposedDataFileName(12255420, QDate(2011, 3, 5)), QString::fromUtf8("КТЗРПН_12255420_5-3-2011"));
    EXPECT_EQ(proposedDataFileName(7, QDate(2026, 12, 13)), QString::fromUtf8("КТЗРПН_7_13-12-2026"));
}

}  // namespace
