// ktzrpn-cli db copy: a working database into another (a file into the server and back).
#include "cli/cli_actions.h"
#include "database/database_connection.h"
#include "database/database_copy.h"

#include <QJsonArray>
#include <QJsonObject>

int runDbAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    QString from, to;
    bool progress = false, fromGiven = false, toGiven = false;
    if (words.value(0) != QLatin1String("copy"))
        return out.fail(QStringLiteral("usage"), QStringLiteral("db takes: copy --from URL --to URL [--progress]"), 2);
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--progress")) {
            progress = true;
        } else if ((w == QLatin1String("--from") || w == QLatin1String("--to")) && i + 1 < words.size()) {
            (w == QLatin1String("--from") ? from : to) = words[++i];
            (w == QLatin1String("--from") ? fromGiven : toGiven) = true;
        } else {
            return out.fail(QStringLiteral("usage"), QStringLiteral("db copy: unexpected ") + w, 2);
        }
    }
    if (!fromGiven || !toGiven)
        return out.fail(QStringLiteral("usage"), QStringLiteral("db copy needs --from URL and --to URL"), 2);
    for (const QString *url : {&from, &to}) {
        DatabaseUrl u;
        if (const QString why = DatabaseUrl::parse(*url, u); !why.isEmpty())
            return out.fail(QStringLiteral("usage"), QStringLiteral("db copy: ") + why, 2);
    }
    DatabaseConnection source, target;
    const auto openedFrom = source.openWorking(o.dataDir, from);
    if (!openedFrom.ok) return out.fail(QStringLiteral("database"), openedFrom.error);
    const auto openedTo = target.openWorking(o.dataDir, to);
    if (!openedTo.ok) return out.fail(QStringLiteral("database"), openedTo.error);
    if (source.filePath() == target.filePath())
        return out.fail(QStringLiteral("usage"), QStringLiteral("db copy: --from and --to are the same database"), 2);

    const DatabaseCopyResult r = copyDatabase(source, target, [&](const TableCopyResult &t) {
        if (progress && !out.json()) out.line(QStringLiteral("%1: %2 rows read").arg(t.table).arg(t.rows));
        return true;
    });
    qint64 copied = 0, already = 0;
    QJsonArray tables;
    for (const TableCopyResult &t : r.tables) {
        copied += t.copied;
        already += t.already;
        if (out.json())
            tables.append(QJsonObject {{"table", t.table}, {"rows", t.rows}, {"copied", t.copied}, {"already", t.already}});
        else
            out.line(QStringLiteral("%1: %2 rows, %3 copied, %4 already there")
                         .arg(t.table)
                         .arg(t.rows)
                         .arg(t.copied)
                         .arg(t.already));
    }
    if (!r.ok) return out.fail(QStringLiteral("database"), r.error);
    if (out.json()) {
        out.object({{"from", source.filePath()}, {"to", target.filePath()}, {"tables", tables}, {"copied", copied},
            {"already", already}, {"left_out", QJsonArray::fromStringList(r.leftOut)}});
    } else {
        for (const QString &t : r.leftOut) out.line(QStringLiteral("%1: not a table of ours, left out").arg(t));
        out.line(QStringLiteral("%1 rows copied, %2 already there, from %3 to %4")
                     .arg(copied)
                     .arg(already)
                     .arg(source.filePath(), target.filePath()));
    }
    return 0;
}
