/*
 * Copies the tables it recognises from one open database into another, one table at a time, and
 * skips each row whose key the target already holds. copyDatabase sorts the source's tables
 * through kindOf, puts unknown ones in leftOut, and has device tables made for a journal the
 * target lacks. copyTable reads the target's keys into a set under one BatchWrite. It then streams
 * the source rows and inserts only unseen keys. A failed table is rolled back and ends the copy,
 * while a stop keeps what was written.
 */
#include "database/database_copy.h"

#include "database/database_connection.h"
#include "database/device_tables.h"
#include "schema/fixed_tables.h"
#include "schema/journal_tables.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstring>
#include <optional>

namespace {

// The progress callback runs whenever the count of source rows read, held ones included, reaches a
// multiple of this.
constexpr int kProgressRows = 1000;

struct TableKind {
    std::optional<Journal> journal;  // a device table; otherwise a fixed table
    QStringList keys;                // the columns that tell a row the target holds
};

// A device table must begin with a journal's base, and the rest must parse as a serial whose
// generated name equals the whole name, so a suffix spelled differently from DeviceTableNames is
// rejected. Its keys are the record time column, then each duplicateKey field once. Otherwise a
// fixed table gives its keys, and any other name yields nullopt.
std::optional<TableKind> kindOf(const QString &name)
{
    for (Journal j : kAllJournals) {
        const QString base = journalTableBase(j);
        if (!name.startsWith(base)) continue;
        bool ok = false;
        const qint32 serial = name.mid(base.size()).toInt(&ok);
        if (!ok || DeviceTableNames::forSerial(quint32(serial)).name(j) != name) continue;
        TableKind k;
        k.journal = j;
        k.keys << journalDescription(j).recordTimeColumn();
        for (const JournalField &f : journalDescription(j).fields)
            if (f.duplicateKey && !k.keys.contains(f.column)) k.keys << f.column;
        return k;
    }
    if (const FixedTable *t = fixedTable(name)) return TableKind {std::nullopt, t->keys};
    return std::nullopt;
}

// A key as bytes: numbers by their double's bits (times are compared bit for bit), texts as they are.
QByteArray keyOf(const QSqlRecord &r, const QVector<int> &columns)
{
    // Null adds a NUL byte, text adds 't' and its UTF-8, and a number adds 'n' and its double's
    // eight bytes. 0x1f closes each column, so null, empty text and 0 differ, while an integer 5
    // and a real 5.0 match.
    QByteArray key;
    for (int c : columns) {
        const QVariant v = r.value(c);
        if (v.isNull()) {
            key += '\0';
        } else if (v.typeId() == QMetaType::QString) {
            key += 't' + v.toString().toUtf8();
        } else {
            const double d = v.toDouble();
            char bits[sizeof d];
            std::memcpy(bits, &d, sizeof d);
            key += 'n' + QByteArray(bits, sizeof d);
        }
        key += '\x1f';
    }
    return key;
}

// A text ends at its first NUL, as the device's texts do: an SQLite file may hold one stored by
// an older import, which the server would refuse (and SQLite gives it back whole).
QVariant textCutAtNul(const QVariant &v)
{
    // Text A, NUL, B comes back as A; values without a NUL are returned unchanged.
    if (v.typeId() != QMetaType::QString) return v;
    const QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? v : QVariant(text.left(nul));
}

QVector<int> indexesOf(const QSqlRecord &r, const QStringList &names)
{
    QVector<int> idx;
    for (const QString &n : names) idx << r.indexOf(n);
    return idx;
}

// An empty result of select-star gives the names in column order; a failed query gives an empty
// list.
QStringList columnsOf(DatabaseConnection &db, const QString &table)
{
    QSqlQuery q(db.database());
    QStringList names;
    if (!q.exec(db.sql(QStringLiteral("select * from %1 limit 0").arg(quoteIdentifier(table))))) return names;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i) names << r.fieldName(i);
    return names;
}

QString errorOf(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// Returns false, with the batch rolled back, on any failed statement, and true once the batch is
// committed, even after a stop.
bool copyTable(DatabaseConnection &from, DatabaseConnection &to, const QString &table, const TableKind &kind,
    TableCopyResult &result, const CopyProgressFn &progress, QString &error, bool &stopped)
{
    // Only columns both tables have are copied, in the target's order; each key must be one of
    // them or rows could not be compared.
    const QStringList target = columnsOf(to, table);
    const QStringList source = columnsOf(from, table);
    QStringList columns;
    for (const QString &c : target)
        if (source.contains(c)) columns << c;
    for (const QString &k : kind.keys) {
        if (!columns.contains(k)) {
            error = QStringLiteral("в таблице %1 нет столбца %2").arg(table, k);
            return false;
        }
    }
    QStringList quoted, marks;
    // The comma operator appends one quoted name and one placeholder per column.
    for (const QString &c : columns) quoted << quoteIdentifier(c), marks << QStringLiteral("?");
    const QString list = quoted.join(QLatin1Char(','));

    // Held until the table is copied: no other writer adds a row between the look and the write.
    BatchWrite batch(to, table);
    if (!batch.error().isEmpty()) {
        error = batch.error();
        return false;
    }
    // held begins as every key stored in the target and gains each inserted key, so a key repeated
    // within the source is written once.
    QSet<QByteArray> held;
    {
        QStringList keys;
        for (const QString &k : kind.keys) keys << quoteIdentifier(k);
        QSqlQuery q(to.database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select %1 from %2")
                        .arg(keys.join(QLatin1Char(',')), quoteIdentifier(table)))) {
            error = errorOf(q);
            batch.rollback();
            return false;
        }
        QVector<int> all;
        // The select lists only the keys, in kind.keys order, so their positions are 0 to n-1.
        for (int i = 0; i < kind.keys.size(); ++i) all << i;
        while (q.next()) held.insert(keyOf(q.record(), all));
    }
    // Into a table that holds rows, copied records are numbered after the largest stored, in the
    // source's order, as new downloaded records are: the source's own numbers would repeat the
    // target's. Into an empty table they keep their numbers.
    int numberAt = -1;
    // numberAt stays -1 for fixed tables, an empty target, or a number column not copied, and then
    // numbers pass unchanged.
    qint64 lastNumber = 0;
    QString order;
    if (kind.journal) {
        const QString number = journalDescription(*kind.journal).recordNumberColumn();
        order = QStringLiteral(" order by %1,%2")
                    .arg(quoteIdentifier(number),
                        quoteIdentifier(journalDescription(*kind.journal).recordTimeColumn()));
        if (!held.isEmpty()) {
            numberAt = columns.indexOf(number);
            QSqlQuery q(to.database());
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("select max(%1) from %2")
                            .arg(quoteIdentifier(number), quoteIdentifier(table))) ||
                !q.next()) {
                error = errorOf(q);
                batch.rollback();
                return false;
            }
            // With a stored maximum of 57, three new records get 58, 59 and 60 in the source's
            // number and time order.
            lastNumber = q.value(0).toLongLong();
        }
    }
    QSqlQuery read(from.database());
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("select %1 from %2").arg(list, quoteIdentifier(table)) + order)) {
        error = errorOf(read);
        batch.rollback();
        return false;
    }
    QSqlQuery write(to.database());
    if (!write.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                           .arg(quoteIdentifier(table), list, marks.join(QLatin1Char(','))))) {
        error = errorOf(write);
        batch.rollback();
        return false;
    }
    QVector<int> keyColumns;
    while (read.next()) {
        const QSqlRecord r = read.record();
        // Field positions follow the select list, so they are looked up once on the first row.
        if (keyColumns.isEmpty()) keyColumns = indexesOf(r, kind.keys);
        ++result.rows;
        if (held.contains(keyOf(r, keyColumns))) {
            ++result.already;
        } else {
            held.insert(keyOf(r, keyColumns));
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = i == numberAt ? QVariant(lastNumber + 1) : textCutAtNul(r.value(i));
                write.bindValue(i, v.isNull() ? QVariant() : v);
            }
            if (!write.exec()) {
                error = errorOf(write);
                batch.rollback();
                return false;
            }
            ++result.copied;
            if (numberAt >= 0) ++lastNumber;
        }
        // A stop leaves the loop but still commits below, keeping the rows written.
        if (progress && result.rows % kProgressRows == 0 && !progress(result)) {
            stopped = true;
            break;
        }
    }
    if (read.lastError().isValid()) {
        error = errorOf(read);
        batch.rollback();
        return false;
    }
    if (!batch.commit()) {
        error = batch.error();
        return false;
    }
    if (!stopped && progress && !progress(result)) stopped = true;
    return true;
}

}  // namespace

// Stops at the first failure or stop with ok false; tables then holds every table whose copy
// began, the last with its partial counts.
DatabaseCopyResult copyDatabase(
    DatabaseConnection &from, DatabaseConnection &to, const CopyProgressFn &progress)
{
    DatabaseCopyResult r;
    if (!from.isOpen() || !to.isOpen()) {
        r.error = QStringLiteral("База данных не открыта.");
        return r;
    }
    // existing is read once, so ensureDeviceTables runs for each journal table missing at the
    // start, even after a call for the same serial.
    const QStringList existing = to.tableNames();
    for (const QString &table : from.tableNames()) {
        const std::optional<TableKind> kind = kindOf(table);
        if (!kind) {
            r.leftOut << table;
            continue;
        }
        if (kind->journal && !existing.contains(table)) {
            const EnsureTablesResult made = ensureDeviceTables(to,
                DeviceTableNames::forSerial(
                    quint32(table.mid(journalTableBase(*kind->journal).size()).toInt())));
            if (!made.ok) {
                r.error = table + QStringLiteral(": ") + made.error;
                return r;
            }
        }
        TableCopyResult t;
        t.table = table;
        QString error;
        bool stopped = false;
        if (!copyTable(from, to, table, *kind, t, progress, error, stopped)) {
            r.tables << t;
            r.error = table + QStringLiteral(": ") + error;
            return r;
        }
        r.tables << t;
        if (stopped) {
            r.error = QStringLiteral("копирование прервано");
            return r;
        }
    }
    r.ok = true;
    return r;
}
