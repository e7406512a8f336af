#include "collect/collect_marks.h"

#include "database/database_connection.h"
#include "database/journal_tables.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlQuery>

namespace {

qint64 rowCount(DatabaseConnection &db, const QString &table)
{
    QSqlQuery q(db.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + quoteIdentifier(table)) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

}  // namespace

CollectMarks::CollectMarks(QString path) : path_(std::move(path))
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        Entry e;
        e.mark.number = o.value(QLatin1String("number")).toInt();
        e.mark.stamp = o.value(QLatin1String("stamp")).toDouble();
        e.rows = qint64(o.value(QLatin1String("rows")).toDouble(-1));
        if (e.mark.number > 0 && e.rows >= 0) entries_.insert(it.key(), e);
    }
}

QString CollectMarks::key(quint32 serial, Journal kind)
{
    return QString::number(serial) + QLatin1Char('/') + journalName(kind);
}

std::optional<JournalMark> CollectMarks::usable(
    quint32 serial, Journal kind, DatabaseConnection &db, const QString &table)
{
    Entry e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.constFind(key(serial, kind));
        if (it == entries_.constEnd()) return std::nullopt;
        e = *it;
    }
    // Rows deleted since (the table cleared at the workstation): everything is read again.
    if (rowCount(db, table) < e.rows) return std::nullopt;
    return e.mark;
}

void CollectMarks::remember(
    quint32 serial, Journal kind, const JournalMark &mark, DatabaseConnection &db, const QString &table)
{
    const qint64 rows = mark.number > 0 ? rowCount(db, table) : -1;
    std::lock_guard<std::mutex> lock(mutex_);
    changed_ = true;
    if (rows < 0)
        entries_.remove(key(serial, kind));
    else
        entries_.insert(key(serial, kind), Entry {mark, rows});
}

QString CollectMarks::save()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!changed_) return QString();
    QJsonObject all;
    for (auto it = entries_.constBegin(); it != entries_.constEnd(); ++it)
        all.insert(it.key(),
            QJsonObject {{"number", it->mark.number}, {"stamp", it->mark.stamp}, {"rows", double(it->rows)}});
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return f.errorString();
    f.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    if (!f.commit()) return f.errorString();
    changed_ = false;
    return QString();
}
