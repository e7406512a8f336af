/*
 * Reads and writes a device's oscillograms table through DatabaseConnection. The column names come
 * from the journal description, and every statement passes through db.sql. storeOscillogram holds
 * the table in one BatchWrite: it checks the date-time, reads the greatest number, then inserts
 * with the next number. storedOscillograms maps each selected row to a StoredOscillogram and
 * parses the samples only when asked for.
 */
#include "oscillograms/oscillogram_store.h"

#include "database/database_connection.h"
#include "schema/journal_schema.h"
#include "schema/journal_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The table's columns in the description's order: number, kind, drive, date-time, samples.
enum Column { kNumber, kKind, kDrive, kDateTime, kSamples };

const QString &column(Column c)
{
    // Built once on first use; every table shares this one column list.
    static const QStringList names = journalDescription(Journal::Oscillograms).columnNames();
    return names[c];
}

void setError(QString *error, const QSqlQuery &q)
{
    // A null `error` means the caller does not want the text.
    if (error) *error = q.lastError().text();
}

}  // namespace

bool isOscillogramStored(DatabaseConnection &db, const QString &table, double dateTime, QString *error)
{
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    q.prepare(db.sql(QStringLiteral("select count(*) from ") + quoteIdentifier(table) +
        QStringLiteral(" where ") + column(kDateTime) + QStringLiteral(" = ?")));
    q.addBindValue(dateTime);
    // A failed query also returns false, so callers tell "not stored" from "unreadable" only by
    // the error text.
    if (!q.exec() || !q.next()) {
        setError(error, q);
        return false;
    }
    return q.value(0).toLongLong() > 0;
}

OscillogramStoreResult storeOscillogram(DatabaseConnection &db, const QString &table, const Oscillogram &osc)
{
    OscillogramStoreResult r;
    // Holds the table (SQLite: the write lock from the start, another writer waited for up to
    // the busy time-out): the check and the number read below stay true until the row is in,
    // so each record goes in once with its number.
    BatchWrite batch(db, table);
    if (!batch.error().isEmpty()) {
        r.error = batch.error();
        batch.rollback();
        return r;
    }
    QString error;
    // There are two early exits: an existing row gives ok with stored false and no number; a
    // failed check gives ok false with the error.
    if (isOscillogramStored(db, table, osc.dateTime, &error) || !error.isEmpty()) {
        batch.rollback();
        r.ok = error.isEmpty();
        r.error = error;
        return r;
    }
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    // On an empty table max() is null, which toLongLong turns into 0, so the first row gets number
    // 1; with a greatest number of 7 the new row gets 8.
    if (!q.exec(db.sql(QStringLiteral("select max(") + column(kNumber) + QStringLiteral(") from ") +
            quoteIdentifier(table))) ||
        !q.next()) {
        r.error = q.lastError().text();
        batch.rollback();
        return r;
    }
    r.number = q.value(0).toLongLong() + 1;
    // The select is finished before q is reused for the insert.
    q.finish();
    const QStringList names = journalDescription(Journal::Oscillograms).columnNames();
    q.prepare(db.sql(QStringLiteral("insert into ") + quoteIdentifier(table) + QStringLiteral(" (") +
        names.join(QLatin1Char(',')) + QStringLiteral(") values (?,?,?,?,?)")));
    q.addBindValue(r.number);
    q.addBindValue(osc.info.Kind);
    q.addBindValue(osc.info.DriveNumber);
    q.addBindValue(osc.dateTime);
    q.addBindValue(samplesText(osc.samples));
    if (!q.exec()) {
        r.error = q.lastError().text();
        batch.rollback();
        return r;
    }
    q.finish();
    // A failed commit leaves ok and stored false, with the batch's error text.
    if (!batch.commit()) {
        r.error = batch.error();
        return r;
    }
    r.ok = r.stored = true;
    return r;
}

QVector<StoredOscillogram> storedOscillograms(
    DatabaseConnection &db, const QString &table, bool withSamples, QString *error)
{
    QVector<StoredOscillogram> rows;
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    // The order, newest first, comes from the journal's default select statement.
    if (!q.exec(db.sql(defaultSelectStatement(Journal::Oscillograms, table)))) {
        setError(error, q);
        return rows;
    }
    while (q.next()) {
        StoredOscillogram s;
        s.number = q.value(column(kNumber)).toLongLong();
        s.kind = q.value(column(kKind)).toInt();
        s.drive = q.value(column(kDrive)).toInt();
        s.dateTime = q.value(column(kDateTime)).toDouble();
        // Without withSamples the sample text is not parsed and samples stay empty.
        if (withSamples) s.samples = parseSamplesText(q.value(column(kSamples)).toString());
        rows << s;
    }
    // Success clears any error text left from earlier calls.
    if (error) error->clear();
    return rows;
}
