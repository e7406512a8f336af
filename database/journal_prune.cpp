/*
 * Deletes one journal's records older than a day count, either from each stored device table or
 * from the one device asked for. The deletes run in batches of at most batchSize rows, each in its
 * own BatchWrite transaction. pruneJournal walks the serials and takes the controller claim for
 * each. It then runs deleteBatch until a batch comes back short, and counts what is left with
 * rowsOf. A table whose claim is not taken is reported with its holder and kept at -1. The first
 * error stops the walk and returns what was done, with earlier batches staying committed.
 */
#include "database/journal_prune.h"

#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "schema/journal_tables.h"

#include <QSqlError>
#include <QSqlQuery>

qint64 PruneResult::deleted() const
{
    qint64 n = 0;
    for (const PrunedTable &t : tables) n += t.deleted;
    return n;
}

namespace {

// One batch: true with the rows deleted in `*deleted`, false with the error.
bool deleteBatch(
    DatabaseConnection &db, const PruneSetup &setup, const PrunedTable &t, qint64 *deleted, QString *error)
{
    const QString table = quoteIdentifier(t.table);
    const QString time = quoteIdentifier(journalDescription(setup.kind).recordTimeColumn());
    // The row identity of each database picks a bounded set.
    const QString sql = db.isServer()
        ? QStringLiteral("delete from %1 where ctid = any(array(select ctid from %1 where %2 < ? limit %3))")
        : QStringLiteral("delete from %1 where rowid in (select rowid from %1 where %2 < ? limit %3)");
    BatchWrite batch(db, t.table);
    if (!batch.error().isEmpty()) {
        *error = batch.error();
        return false;
    }
    QSqlQuery q(db.database());
    q.prepare(sql.arg(table, time).arg(setup.batchSize));
    q.addBindValue(setup.before);
    if (!q.exec()) {
        *error = q.lastError().text();
        batch.rollback();
        return false;
    }
    *deleted = q.numRowsAffected();
    // The hook runs only for a batch that removed rows, and it runs inside that batch's
    // transaction; any text it returns rolls the batch back.
    if (*deleted > 0 && setup.inBatch) *error = setup.inBatch(t.serialNumber, *deleted);
    if (!error->isEmpty()) {
        batch.rollback();
        return false;
    }
    if (!batch.commit()) {
        *error = batch.error();
        return false;
    }
    return true;
}

qint64 rowsOf(DatabaseConnection &db, const QString &table)
{
    QSqlQuery q(db.database());
    return q.exec(QStringLiteral("select count(*) from ") + quoteIdentifier(table)) && q.next()
        ? q.value(0).toLongLong()
        : -1;
}

}  // namespace

PruneResult pruneJournal(DatabaseConnection &db, const PruneSetup &setup)
{
    PruneResult r;
    QList<quint32> serials = storedDeviceSerials(db, setup.kind);
    // A serial that is asked for but not stored leaves the list empty, so the result is ok with no
    // tables.
    if (setup.serialNumber)
        serials =
            serials.contains(*setup.serialNumber) ? QList<quint32> {*setup.serialNumber} : QList<quint32> {};
    for (const quint32 serial : serials) {
        PrunedTable t;
        t.serialNumber = serial;
        t.table = DeviceTableNames::forSerial(serial).name(setup.kind);
        // A collector reading the controller on keeps its table whole meanwhile.
        ControllerClaim claim(db, ControllerClaim::serialKey(serial));
        if (!claim.error().isEmpty()) {
            r.ok = false;
            r.error = claim.error();
            return r;
        }
        if (!claim.taken()) {
            t.heldBy = claim.holder();
            t.kept = -1;
            r.tables.append(t);
            continue;
        }
        for (;;) {
            qint64 deleted = 0;
            QString error;
            if (!deleteBatch(db, setup, t, &deleted, &error)) {
                r.ok = false;
                r.error = error;
                r.tables.append(t);
                return r;
            }
            t.deleted += deleted;
            // A short batch means no older rows remain. With batchSize 5000 and 12000 old rows,
            // the batches delete 5000, 5000 and 2000. With exactly 10000, a third batch deletes
            // none and ends the loop.
            if (deleted < setup.batchSize) break;
        }
        // This is -1 when the count query fails.
        t.kept = rowsOf(db, t.table);
        r.tables.append(t);
    }
    return r;
}
