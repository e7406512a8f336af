// ktzrpn-cli db prune --journal KIND --before DATE: stored records older than a date deleted, in
// short batches, with a count per table. The collectors' marks stay usable: they name the
// newest record read, which a prune leaves.
#include "cli/cli_actions.h"
#include "common/datetime_days.h"
#include "database/controller_claim.h"
#include "database/database_connection.h"
#include "database/journal_prune.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// The upper bound accepted for --batch.
constexpr int kMaxBatch = 100000;

// "2026-01-31" (its first moment) or "2026-01-31T10:20[:30[.456]]".
std::optional<double> parseBefore(const QString &text)
{
    // A bare date is tried first, so "2026-01-31" means that day's first moment. Only when that
    // fails is the text read as an ISO date and time with optional milliseconds; when neither form
    // parses the result is nullopt.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) return DateTimeDays::fromDate(date);
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) return std::nullopt;
    return DateTimeDays::fromDateTime(dt);
}
}  // namespace

int runDbPruneAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    PruneSetup setup;
    std::optional<Journal> kind;
    std::optional<double> before;
    // Every option takes a value, so the loop checks that one follows before looking at the name,
    // then steps past it. A repeated option replaces its earlier value.
    for (int i = 1; i < words.size(); ++i) {
        const QString &w = words[i];
        const QString v = words.value(i + 1);
        if (i + 1 >= words.size()) return out.usage(QStringLiteral("db prune: %1 needs a value").arg(w));
        ++i;
        if (w == QLatin1String("--journal")) {
            kind = journalFromName(v);
            // A journal whose description names no record time column is refused, since the cut by
            // date needs that column.
            if (!kind || journalDescription(*kind).recordTimeColumn().isEmpty())
                return out.usage(
                    QStringLiteral("db prune: --journal is measurements, events, switches or oscillograms"));
        } else if (w == QLatin1String("--before")) {
            before = parseBefore(v);
            if (!before) return out.usage(QStringLiteral("db prune: --before is YYYY-MM-DD[THH:MM:SS.mmm]"));
        } else if (w == QLatin1String("--serial-number")) {
            bool ok = false;
            const qint64 s = v.toLongLong(&ok);
            // The range 0..0xFFFFFFFF keeps the value within quint32. Without --serial-number,
            // setup keeps its default.
            if (!ok || s < 0 || s > 0xFFFFFFFFLL)
                return out.usage(QStringLiteral("db prune: bad --serial-number"));
            setup.serialNumber = quint32(s);
        } else if (w == QLatin1String("--batch")) {
            bool ok = false;
            // The batch is bounded by kMaxBatch. Without --batch, setup keeps its default batch
            // size.
            setup.batchSize = v.toInt(&ok);
            if (!ok || setup.batchSize < 1 || setup.batchSize > kMaxBatch)
                return out.usage(QStringLiteral("db prune: --batch is 1..%1").arg(kMaxBatch));
        } else {
            return out.usage(QStringLiteral("db prune: unexpected ") + w);
        }
    }
    // Both options are required; --serial-number and --batch are optional.
    if (!kind || !before) return out.usage(QStringLiteral("db prune needs --journal KIND and --before DATE"));
    setup.kind = *kind;
    setup.before = *before;

    DatabaseConnection db;
    if (const int status = openExistingWorkingDatabase(o, db, out)) return status;
    // The session is named before pruneJournal runs on the same connection.
    ControllerClaim::nameSession(db, QStringLiteral("ktzrpn-cli db prune"));
    const PruneResult r = pruneJournal(db, setup);

    QJsonArray held;
    for (const PrunedTable &t : r.tables) {
        // A table left alone has no count of kept records; one pruned is held by nobody.
        QJsonObject j {{"table", t.table}, {"serial_number", double(t.serialNumber)},
            {"deleted", double(t.deleted)}, {"held_by", QJsonValue()}, {"kept", QJsonValue()}};
        // A table held by a controller's reader is listed in held and reported without a kept
        // count, so its line names the holder instead.
        if (!t.heldBy.isEmpty()) {
            j["held_by"] = t.heldBy;
            held.append(t.table);
            out.result(j, QStringLiteral("%1: left alone, read by %2").arg(t.table, t.heldBy));
            continue;
        }
        j["kept"] = double(t.kept);
        out.result(j, QStringLiteral("%1: %2 deleted, %3 kept").arg(t.table).arg(t.deleted).arg(t.kept));
    }
    // Counts go into JSON as doubles, the number type that QJsonValue stores.
    const QJsonObject counts {{"journal", journalName(*kind)}, {"deleted", double(r.deleted())},
        {"tables", int(r.tables.size())}, {"held", held}};
    const QString text =
        QStringLiteral("%1 records deleted from %2 tables").arg(r.deleted()).arg(r.tables.size());
    // A database error is reported first. Otherwise any table left alone makes the run incomplete
    // even when nothing failed: 3 tables with 1 held gives kIncomplete naming 1 table.
    if (!r.ok) return out.failedSummary(CliError::kDatabase, r.error, counts, text);
    if (!held.isEmpty())
        return out.failedSummary(CliError::kIncomplete,
            QStringLiteral("%1 tables left alone while their controllers are read; prune again later")
                .arg(held.size()),
            counts, text);
    return out.summary(counts, text);
}
