// ktzrpn-cli db copy: a working database into another (a file into the server and back);
// db prune is in db_prune_action.cpp.
#include "cli/cli_actions.h"
#include "database/database_connection.h"
#include "database/database_copy.h"

#include <QJsonArray>
#include <QJsonObject>

// Hands "prune" to its own action. Otherwise it copies one database into another, printing one
// result per table and then a summary of the totals.
int runDbAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    QString from, to;
    bool progress = false, fromGiven = false, toGiven = false;
    if (words.value(0) == QLatin1String("prune")) return runDbPruneAction(o, words, out);
    if (words.value(0) != QLatin1String("copy"))
        return out.usage(QStringLiteral(
            "db takes: copy --from URL --to URL [--progress] | prune --journal KIND --before DATE"));
    // Options are matched by name. A --from or --to given as the last word has no value, so it
    // falls through to the "unexpected" branch.
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--progress")) {
            progress = true;
        } else if (w == QLatin1String("--from") && i + 1 < words.size()) {
            from = words[++i];
            fromGiven = true;
        } else if (w == QLatin1String("--to") && i + 1 < words.size()) {
            to = words[++i];
            toGiven = true;
        } else {
            return out.usage(QStringLiteral("db copy: unexpected ") + w);
        }
    }
    if (!fromGiven || !toGiven) return out.usage(QStringLiteral("db copy needs --from URL and --to URL"));
    // Both URLs are parsed only so that a malformed one is rejected before any database is opened;
    // the parsed value itself is discarded.
    for (const QString *url : {&from, &to}) {
        DatabaseUrl u;
        // The reason never repeats the URL: it may hold a password.
        if (const QString why = DatabaseUrl::parse(*url, u); !why.isEmpty())
            return out.usage(QStringLiteral("db copy: ") + why);
    }
    DatabaseConnection source, target;
    // The source must already exist, while the target is opened as a working database and is made
    // when absent.
    if (const int status = openExistingDatabase(o.dataDir, from, source, out)) return status;
    const auto openedTo = target.openWorking(o.dataDir, to);
    if (!openedTo.ok) return out.fail(CliError::kDatabase, openedTo.error);
    // Copying a database into itself is refused. The check compares the paths that the two open
    // connections report.
    if (source.filePath() == target.filePath())
        return out.usage(QStringLiteral("db copy: --from and --to are the same database"));

    // The callback prints a note per table only when --progress was given, and it always returns
    // true.
    const DatabaseCopyResult r = copyDatabase(source, target, [&](const TableCopyResult &t) {
        if (progress) out.note(QStringLiteral("%1: %2 rows read").arg(t.table).arg(t.rows));
        return true;
    });
    qint64 copied = 0, already = 0;
    // Per-table lines are printed even when the copy failed, so tables finished before the error
    // still show their counts. The totals are sums: tables with 10 copied/5 already and 3/0 give
    // 13 copied and 5 already.
    for (const TableCopyResult &t : r.tables) {
        copied += t.copied;
        already += t.already;
        out.result({{QStringLiteral("table"), t.table}, {QStringLiteral("rows"), t.rows},
                       {QStringLiteral("copied"), t.copied}, {QStringLiteral("already"), t.already}},
            QStringLiteral("%1: %2 rows, %3 copied, %4 already there")
                .arg(t.table)
                .arg(t.rows)
                .arg(t.copied)
                .arg(t.already));
    }
    // Tables the copy did not recognise are named on the note stream, and on success they are also
    // listed under left_out.
    for (const QString &t : r.leftOut) out.note(QStringLiteral("%1: not a table of ours, left out").arg(t));
    const QJsonObject counts {{QStringLiteral("copied"), copied}, {QStringLiteral("already"), already}};
    const QString text = QStringLiteral("%1 rows copied, %2 already there, from %3 to %4")
                             .arg(copied)
                             .arg(already)
                             .arg(source.filePath(), target.filePath());
    // On failure the summary carries only the totals. The from, to and left_out fields are added
    // only on success.
    if (!r.ok) return out.failedSummary(CliError::kDatabase, r.error, counts, text);
    QJsonObject summary = counts;
    summary.insert(QStringLiteral("from"), source.filePath());
    summary.insert(QStringLiteral("to"), target.filePath());
    summary.insert(QStringLiteral("left_out"), QJsonArray::fromStringList(r.leftOut));
    return out.summary(summary, text);
}
