#include "oscillograms/oscillogram_store.h"

#include "database/database_connection.h"
#include "database/journal_tables.h"
#include "journals/journal_schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The table's columns in the description's order: number, kind, drive, date-time, samples.
enum Column { kNumber, kKind, kDrive, kDateTime, kSamples };

const QString &column(Column c)
{
    static const QStringList names = journalDescription(Journal::Oscillograms).columnNames();
    return names[c];
}

void setError(QString *error, const QSqlQuery &q)
{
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
    if (!q.exec() || !q.next()) {
        setError(error, q);
        return false;
    }
    return q.value(0).toLongLong() > 0;
}

OscillogramStoreResult storeOscillogram(DatabaseConnection &db, const QString &table, const Oscillogram &osc)
{
    OscillogramStoreResult r;
    QSqlDatabase sql = db.database();
    if (!sql.transaction()) {
        r.error = sql.lastError().text();
        return r;
    }
    QString error;
    // Other writers wait until this one is stored, so each record goes in once with its number.
    if (db.isServer() &&
        !QSqlQuery(sql).exec(QStringLiteral("LOCK TABLE ") + quoteIdentifier(table) +
            QStringLiteral(" IN SHARE ROW EXCLUSIVE MODE"))) {
        r.error = sql.lastError().text();
        sql.rollback();
        return r;
    }
    if (isOscillogramStored(db, table, osc.dateTime, &error) || !error.isEmpty()) {
        sql.rollback();
        r.ok = error.isEmpty();
        r.error = error;
        return r;
    }
    QSqlQuery q(sql);
    q.setForwardOnly(true);
    if (!q.exec(db.sql(QStringLiteral("select max(") + column(kNumber) + QStringLiteral(") from ") +
            quoteIdentifier(table))) ||
        !q.next()) {
        r.error = q.lastError().text();
        sql.rollback();
        return r;
    }
    r.number = q.value(0).toLongLong() + 1;
    q.finish();
    const QStringList names = journalDescription(Journal::Oscillograms).columnNames();
    q.prepare(db.sql(QStringLiteral("insert into ") + quoteIdentifier(table) + QStringLiteral(" (") +
        names.join(QLatin1Char(',')) + QStringLiteral(") values (?,?,?,?,?)")));
    q.addBindValue(r.number);
    q.addBindValue(osc.info.Kind);
    q.addBindValue(osc.info.DriveNumber);
    q.addBindValue(osc.dateTime);
    q.addBindValue(samplesText(osc.samples));
    if (!q.exec() || !sql.commit()) {
        r.error = q.lastError().isValid() ? q.lastError().text() : sql.lastError().text();
        sql.rollback();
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
        if (withSamples) s.samples = parseSamplesText(q.value(column(kSamples)).toString());
        rows << s;
    }
    if (error) error->clear();
    return rows;
}
