/*
 * Checks that an open database holds a complete device's data, and writes one device's data into a
 * new SQLite file. checkDeviceDataFile takes the serial from a measurements table. It then
 * requires each record journal's described columns and a row for that serial in both configuration
 * tables. writeDeviceDataFile builds the schema in an AtomicFile temporary through a raw
 * connection held by Builder. It copies the journals, the serial's configuration rows and the
 * event codes in one transaction, from an attached working file or from a server. The temporary is
 * committed over the target only after the connection is closed.
 */
#include "database/device_data_file.h"

#include "database/database_connection.h"
#include "database/sql_statement.h"
#include "database/sqlite_statement.h"
#include "schema/fixed_tables.h"
#include "schema/journal_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

namespace {

QStringList tableColumns(DatabaseConnection &db, const QString &table, bool *ok)
{
    QSqlQuery q(db.database());
    QStringList names;
    *ok = q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    while (*ok && q.next()) names << q.value(1).toString();
    return names;
}

// ok tells a missing row (true, returning false) apart from a failed query (false).
bool hasConfigRow(DatabaseConnection &db, const QString &table, qint32 serial, bool *ok)
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    *ok = q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                        .arg(quoteIdentifier(table), QLatin1String(kConfigSerialColumn)));
    q.addBindValue(double(serial));
    *ok = *ok && q.exec();
    return *ok && q.next();
}

// One raw SQLite connection on the file being built, closed on every way out.
class Builder
{
public:
    // Closes any handle left, including one from a failed open or failed close.
    ~Builder()
    {
        if (h_) sqlite3_close_v2(h_);
    }
    bool open(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE the file must already exist; SQLITE_OPEN_URI lets the ATTACH
        // below take a file URI with mode=ro.
        const int rc = sqlite3_open_v2(
            QFile::encodeName(path).constData(), &h_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) return fail();
        // Defensive mode refuses statements that can corrupt a database file directly, and with
        // the schema untrusted, views and triggers may call only functions marked harmless.
        sqlite3_db_config(h_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(h_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // A quoted column name the source table lacks must fail, not copy its name as text.
        sqlite3_db_config(h_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(h_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // A file under a temporary name: no journal needed, it is thrown away on failure and
        // made durable once, before it is moved.
        return exec("PRAGMA journal_mode=OFF") && exec("PRAGMA synchronous=OFF");
    }
    bool exec(const QString &sql)
    {
        char *message = nullptr;
        // sqlite3_exec runs each statement of sql in turn, so a whole script goes in one call; its
        // own message is preferred to the handle's.
        if (sqlite3_exec(h_, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        error_ = QString::fromUtf8(message ? message : sqlite3_errmsg(h_));
        sqlite3_free(message);
        return false;
    }
    // A statement with parameters bound in order (text or integer); rows changed, -1 on error.
    qint64 run(const QString &sql, const QVector<QVariant> &values = {})
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            fail();
            return -1;
        }
        // Strings bind as text with SQLITE_TRANSIENT, which copies the UTF-8 buffer that dies
        // after the call; any other value binds as a 64-bit integer.
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].typeId() == QMetaType::QString)
                sqlite3_bind_text(st, i + 1, values[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(st, i + 1, values[i].toLongLong());
        }
        // One step completes an insert or ATTACH; the count is the connection's latest change
        // count.
        const int rc = sqlite3_step(st);
        qint64 changed = -1;
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            changed = sqlite3_changes64(h_);
        else
            fail();
        sqlite3_finalize(st);
        return changed;
    }
    bool sourceHas(const QString &table)
    {
        sqlite3_stmt *st = nullptr;
        // Looks in the schema named work, so the ATTACH must be done first; a statement that fails
        // to prepare reads as an absent table.
        if (sqlite3_prepare_v2(h_, "SELECT 1 FROM work.sqlite_master WHERE type = 'table' AND name = ?1", -1,
                &st, nullptr) != SQLITE_OK)
            return false;
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return found;
    }
    QStringList columnsOf(const QString &table, const QString &schema = QStringLiteral("main"))
    {
        QStringList names;
        sqlite3_stmt *st = nullptr;
        const QByteArray sql =
            QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, quoteIdentifier(table)).toUtf8();
        if (sqlite3_prepare_v2(h_, sql.constData(), -1, &st, nullptr) != SQLITE_OK) return names;
        while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        sqlite3_finalize(st);
        return names;
    }
    bool close()
    {
        // sqlite3_close fails while statements remain unfinalized; h_ is then kept so the
        // destructor still closes it.
        const int rc = sqlite3_close(h_);
        if (rc != SQLITE_OK) return fail();
        h_ = nullptr;
        return true;
    }
    bool fail()
    {
        // Without a handle there is no SQLite message to read, so a fixed text is used.
        error_ = h_ ? QString::fromUtf8(sqlite3_errmsg(h_)) : QStringLiteral("SQLite не открыл файл.");
        return false;
    }
    QString error() const { return error_; }
    void setError(const QString &error) { error_ = error; }
    void *handle() const { return h_; }

private:
    sqlite3 *h_ = nullptr;
    QString error_;
};

QString columnList(const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns) quoted << quoteIdentifier(c);
    return quoted.join(QStringLiteral(", "));
}

// Rows of the source table into the new table of the same name, by the given columns. When
// the source has exactly those columns, the statement names none: SQLite then copies whole
// records without decoding them, as VACUUM does.
qint64 copyRows(Builder &b, const QString &table, const QStringList &columns, const QString &where = {},
    const QVector<QVariant> &values = {})
{
    // A table the source lacks copies 0 rows rather than failing.
    if (!b.sourceHas(table)) return 0;
    // The fast path needs no filter and the same names, in the same order, in the source.
    if (where.isEmpty() && b.columnsOf(table, QStringLiteral("work")) == columns)
        return b.run(QStringLiteral("INSERT INTO main.%1 SELECT * FROM work.%1").arg(quoteIdentifier(table)));
    const QString cols = columnList(columns);
    // where is appended as given, so it must begin with a space, as bySerial does; its ? marks
    // take values in order.
    return b.run(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM work.%1%3")
                     .arg(quoteIdentifier(table), cols, where),
        values);
}

// The same from a server: its rows read in their stored order and written by one prepared
// insert (the caller holds the file's transaction). Values keep their kinds, so the file
// holds what a copy from a working file would.
qint64 copyRowsFromServer(Builder &b, DatabaseConnection &working, const QStringList &sourceTables,
    const QString &table, const QStringList &columns, const QString &where = {},
    const QVector<QVariant> &values = {})
{
    // sourceTables is the server's table list read once by the caller; a table absent from it
    // copies 0 rows.
    if (!sourceTables.contains(table)) return 0;
    const QString cols = columnList(columns);
    SqlStatement read(working);
    if (!read.prepare(
            QStringLiteral("SELECT %1 FROM %2%3 ORDER BY rowid").arg(cols, quoteIdentifier(table), where))) {
        b.setError(read.error());
        return -1;
    }
    for (int i = 0; i < values.size(); ++i) read.bind(i + 1, values[i]);
    SqliteStatement write(b.handle());
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    if (!write.prepare(QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)")
                           .arg(quoteIdentifier(table), cols, marks.join(QLatin1Char(','))))) {
        b.setError(write.error());
        return -1;
    }
    qint64 copied = 0;
    // One vector is reused for every row, in column order.
    QVector<QVariant> row(columns.size());
    while (read.next()) {
        for (int i = 0; i < columns.size(); ++i) row[i] = read.value(i);
        if (!write.run(row)) {
            b.setError(write.error());
            return -1;
        }
        ++copied;
    }
    // An error that ended the reading returns -1 even after rows were written, so the caller never
    // commits the file.
    if (!read.error().isEmpty()) {
        b.setError(read.error());
        return -1;
    }
    return copied;
}

}  // namespace

// r.error holds the first problem found; valid is set only after every check passes.
DataFileCheck checkDeviceDataFile(DatabaseConnection &db)
{
    DataFileCheck r;
    if (!db.isOpen()) {
        r.error = QStringLiteral("База данных не открыта.");
        return r;
    }
    const QString archiveBase = journalTableBase(Journal::Measurements);
    for (const QString &t : db.tableNames()) {
        // Any name containing the measurements base is taken, and the serial is read from after
        // the base's length, which fits names beginning with it; the last such table wins.
        if (!t.contains(archiveBase)) continue;
        bool ok = false;
        const int serial = t.mid(archiveBase.size()).toInt(&ok, 10);
        if (!ok) continue;
        r.serialFound = true;
        r.serialNumber = serial;
    }
    if (!r.serialFound) {
        r.error = QStringLiteral("Нет таблицы измерений устройства.");
        return r;
    }
    const DeviceTableNames names = DeviceTableNames::forSerial(quint32(r.serialNumber));
    for (Journal j : kRecordJournals) {
        const QString table = names.name(j);
        if (!db.hasTable(table)) {
            r.error = QStringLiteral("Нет таблицы %1.").arg(table);
            return r;
        }
        bool ok = false;
        const QStringList have = tableColumns(db, table, &ok);
        for (const QString &c : journalDescription(j).columnNames()) {
            if (!ok || !have.contains(c, Qt::CaseInsensitive)) {
                r.error = QStringLiteral("В таблице %1 нет столбца %2.").arg(table, c);
                return r;
            }
        }
    }
    for (const char *name : {kDeviceConfigTable, kControlConfigTable}) {
        const QString table = QLatin1String(name);
        bool ok = false;
        // hasConfigRow runs only for an existing table; ok then separates a missing row from a
        // failed read, and a missing table reads as a missing row.
        if (!db.hasTable(table) || !hasConfigRow(db, table, r.serialNumber, &ok)) {
            r.error = ok || !db.hasTable(table)
                ? QStringLiteral("Нет строки устройства %1 в таблице %2.").arg(r.serialNumber).arg(table)
                : QStringLiteral("Ошибка чтения таблицы %1.").arg(table);
            return r;
        }
    }
    r.valid = true;
    return r;
}

DataFileWriteResult writeDeviceDataFile(DatabaseConnection &working, qint32 serialNumber, const QString &path,
    const ProtectedFiles &protectedFiles)
{
    DataFileWriteResult r;
    // A file connection must also give its native SQLite handle.
    if (!working.isOpen() || (!working.isServer() && !working.nativeHandle())) {
        r.error = QStringLiteral("Рабочая база данных не открыта.");
        return r;
    }
    // SQLite fills the temporary; the writer syncs it and renames it over the target.
    AtomicFile temp(path, protectedFiles);
    if (!temp.open()) {
        r.error = temp.failure().russianText();
        r.file = temp.failure();
        return r;
    }

    Builder b;
    const auto failed = [&] {
        r.error = b.error();
        return r;
    };
    // failed copies Builder's last error into r; Builder's destructor closes the connection on
    // each return.
    if (!b.open(temp.temporaryPath()) || !b.exec(fixedTablesScript())) return failed();
    const DeviceTableNames names = DeviceTableNames::forSerial(quint32(serialNumber));
    // Every journal's table is created under this serial's names before any row is copied.
    for (Journal j : kAllJournals)
        if (!b.exec(CreateSQLQuery(createMode(j), names.name(j)))) return failed();

    // A working file is attached and copied inside SQLite; a server's rows come through its
    // driver. Either way the same columns of the same tables, in one transaction.
    const bool server = working.isServer();
    const QStringList serverTables = server ? working.tableNames() : QStringList();
    const auto copy = [&](const QString &table, const QStringList &columns, const QString &where = {},
                          const QVector<QVariant> &values = {}) {
        return server ? copyRowsFromServer(b, working, serverTables, table, columns, where, values)
                      : copyRows(b, table, columns, where, values);
    };
    if (!server) {
        // The working file is attached read-only through a fully encoded file URI, so characters
        // of the path are not read as URI syntax.
        const QString source =
            QUrl::fromLocalFile(working.filePath()).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
        // run gives -1 on failure; an ATTACH changes no rows, so 0 is success.
        if (b.run(QStringLiteral("ATTACH ?1 AS work"), {source}) < 0) return failed();
    }
    if (!b.exec(QStringLiteral("BEGIN"))) return failed();
    for (Journal j : kAllJournals) {
        // Every described column is copied, and r.records counts journal rows only.
        const qint64 n = copy(names.name(j), journalDescription(j).columnNames());
        if (n < 0) return failed();
        r.records += n;
    }
    const QString bySerial = QStringLiteral(" WHERE %1 = ?").arg(QLatin1String(kConfigSerialColumn));
    for (const char *name : {kDeviceConfigTable, kControlConfigTable}) {
        const QString table = QLatin1String(name);
        // Configuration rows are limited to this serial and use the new file's columns; the serial
        // binds as an integer.
        if (copy(table, b.columnsOf(table), bySerial, {qint64(serialNumber)}) < 0) return failed();
    }
    const QString codes = QLatin1String(kEventCodesTable);
    // Event codes are copied whole.
    if (copy(codes, b.columnsOf(codes)) < 0) return failed();
    // Commit, detach and close come before the rename, so the file is complete and released when
    // temp.commit moves it.
    if (!b.exec(QStringLiteral("COMMIT")) || (!server && !b.exec(QStringLiteral("DETACH work"))) ||
        !b.close())
        return failed();

    // The AtomicFile failure gives the message and is kept in r.file.
    if (!temp.commit()) {
        r.error = temp.failure().russianText();
        r.file = temp.failure();
        return r;
    }
    r.ok = true;
    return r;
}

QString proposedDataFileName(qint32 serialNumber, const QDate &today)
{
    // Serial, then day, month and year as plain numbers with no zero padding and no extension.
    return QStringLiteral("КТЗРПН_%1_%2-%3-%4")
        .arg(serialNumber)
        .arg(today.day())
        .arg(today.month())
        .arg(today.year());
}

bool isProtectedDataFileTarget(const QString &target, const QStringList &openDatabases)
{
    // A ProtectedFiles built from openDatabases decides through covers whether target is covered.
    return ProtectedFiles {openDatabases}.covers(target);
}

QString dataFileMessage(const QString &before, const QString &path, const QString &after)
{
    // The path is quoted and set off by three spaces on each side.
    const QString blanks = QStringLiteral("   ");
    return before + blanks + QLatin1Char('"') + path + QLatin1Char('"') + blanks + after;
}
