/*
 * Builds 64-bit advisory lock keys with a namespace in the upper 32 bits and a serial number or a
 * link hash in the lower 32 bits. It takes these locks with pg_try_advisory_lock and releases them
 * with pg_advisory_unlock on the connection's session. When a claim fails, it looks up the
 * holder's application name through pg_locks and pg_stat_activity.
 */
#include "database/controller_claim.h"

#include "database/database_connection.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// The upper half of a key says what the lower half is, so serial numbers and link addresses
// never meet, nor the lock the creation of tables takes (upper half 0).
constexpr qint64 kSerialSpace = 0x4B53;
constexpr qint64 kLinkSpace = 0x4B4C;

qint64 keyOf(qint64 space, quint32 value)
{
    // The value is zero-extended from quint32, so it cannot spill into the namespace half.
    return (space << 32) | qint64(value);
}

QString holderOf(DatabaseConnection &db, qint64 key)
{
    QSqlQuery q(db.database());
    q.prepare(QStringLiteral(
        "select a.application_name from pg_locks l join pg_stat_activity a on a.pid = l.pid "
        "where l.locktype = 'advisory' and l.granted and l.objsubid = 1 and l.classid::bigint = ? "
        "and l.objid::bigint = ? and l.database = (select oid from pg_database where datname = "
        "current_database()) limit 1"));
    // pg_locks shows a bigint advisory key split into classid (upper 32 bits) and objid (lower 32
    // bits) with objsubid 1, and these two binds rebuild that split.
    q.addBindValue(key >> 32);
    q.addBindValue(key & 0xFFFFFFFFLL);
    if (q.exec() && q.next() && !q.value(0).toString().isEmpty()) return q.value(0).toString();
    return QStringLiteral("another session");
}
}  // namespace

qint64 ControllerClaim::serialKey(quint32 serialNumber)
{
    return keyOf(kSerialSpace, serialNumber);
}

qint64 ControllerClaim::linkKey(const QString &link)
{
    // The lower half is the first four bytes of the SHA-1 digest read big-endian, so two different
    // links can map to the same key.
    const QByteArray h = QCryptographicHash::hash(link.toUtf8(), QCryptographicHash::Sha1);
    const quint32 v = (quint32(quint8(h[0])) << 24) | (quint32(quint8(h[1])) << 16) |
        (quint32(quint8(h[2])) << 8) | quint32(quint8(h[3]));
    return keyOf(kLinkSpace, v);
}

bool ControllerClaim::nameSession(DatabaseConnection &db, const QString &name)
{
    if (!db.isServer()) return true;
    QSqlQuery q(db.database());
    q.prepare(QStringLiteral("select set_config('application_name', ?, false)"));
    // The server keeps 63 bytes of it.
    q.addBindValue(QString::fromUtf8(name.toUtf8().left(63)));
    return q.exec();
}

ControllerClaim::ControllerClaim(DatabaseConnection &db, qint64 key) : db_(&db), key_(key)
{
    if (!db_->isServer()) {
        taken_ = true;
        return;
    }
    QSqlQuery q(db_->database());
    q.prepare(QStringLiteral("select pg_try_advisory_lock(?)"));
    q.addBindValue(key_);
    if (!q.exec() || !q.next()) {
        error_ = q.lastError().text();
        return;
    }
    // Both flags follow the server's answer; release acts only when locked_ is set, so a claim
    // without a server never sends an unlock.
    taken_ = locked_ = q.value(0).toBool();
    if (!taken_) holder_ = holderOf(*db_, key_);
}

ControllerClaim::~ControllerClaim()
{
    release();
}

void ControllerClaim::release()
{
    // locked_ is cleared first, so a second release, or the destructor running after release, does
    // nothing.
    if (!locked_) return;
    locked_ = false;
    // A session that is gone has let go already.
    if (!db_->isOpen()) return;
    QSqlQuery q(db_->database());
    q.prepare(QStringLiteral("select pg_advisory_unlock(?)"));
    q.addBindValue(key_);
    q.exec();
}
