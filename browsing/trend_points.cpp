#include "browsing/trend_points.h"

#include "database/database_connection.h"
#include "database/sql_statement.h"
#include "schema/journal_tables.h"
#include "schema/switch_counters.h"

#include <algorithm>
#include <numeric>

namespace {

// The rows come in table order, which is the order of storing: nearly always ascending by
// time already. Other orders (record numbers, rows stored out of time order) are sorted
// here, stable, so points with equal X keep the order they were stored in.
void orderByX(TrendPoints &p)
{
    if (std::is_sorted(p.x.begin(), p.x.end())) return;
    const int n = p.count();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&p](int a, int b) { return p.x[a] < p.x[b]; });
    TrendPoints sorted;
    sorted.x.resize(n);
    sorted.y.resize(n);
    sorted.time.resize(n);
    for (int i = 0; i < n; ++i) {
        sorted.x[i] = p.x[order[i]];
        sorted.y[i] = p.y[order[i]];
        sorted.time[i] = p.time[order[i]];
    }
    p = std::move(sorted);
}

}  // namespace

bool readTrendPoints(DatabaseConnection &db, const TrendQuery &query, TrendPoints &points, QString &error)
{
    points = TrendPoints();
    const QString time = journalDescription(query.journal).recordTimeColumn();
    const QString y = query.item.counter ? query.item.textColumn : query.item.column;
    // Columns by index: 0 the record time, 1 the value, 2 the record number (record-number X).
    QString columns = time + QStringLiteral(", ") + y;
    if (!query.timeScale)
        columns += QStringLiteral(", ") + journalDescription(query.journal).recordNumberColumn();
    // A period that holds the whole table reads it in one plain scan: walking the record-time
    // key row by row, or testing every row against the bounds, costs up to half as much again.
    double oldest = 0, newest = 0;
    const bool whole = trendTimeSpan(db, query.journal, query.table, oldest, newest) &&
        query.time0 <= oldest && query.time1 >= newest;
    QString sql =
        QStringLiteral("select ") + columns + QStringLiteral(" from ") + quoteIdentifier(query.table);
    if (!whole)
        sql += QStringLiteral(" where ") + time + QStringLiteral(">=? and ") + time + QStringLiteral("<=?");
    // Straight on SQLite (through Qt SQL a QVariant per cell costs more than the read itself);
    // through the driver on the server.
    SqlStatement q(db);
    if (!q.prepare(sql) || (!whole && (!q.bind(1, query.time0) || !q.bind(2, query.time1)))) {
        error = q.error();
        return false;
    }
    const int counter = query.item.counter;
    while (q.next()) {
        points.time.append(q.number(0));
        if (!query.timeScale) points.x.append(q.number(2));
        points.y.append(counter ? switchCounterItem(q.value(1).toString(), counter) : q.number(1));
    }
    if (!q.error().isEmpty()) {
        error = q.error();
        points = TrendPoints();
        return false;
    }
    if (query.timeScale) points.x = points.time;
    orderByX(points);
    return true;
}

bool trendTimeSpan(
    DatabaseConnection &db, Journal journal, const QString &table, double &oldest, double &newest)
{
    // Two sub-selects, so each is answered from the record-time key at once.
    SqlStatement q(db);
    if (!q.prepare(QStringLiteral("select (select min(%1) from %2), (select max(%1) from %2)")
                       .arg(journalDescription(journal).recordTimeColumn(), quoteIdentifier(table))) ||
        !q.next() || !q.value(0).isValid())
        return false;
    oldest = q.number(0);
    newest = q.number(1);
    return true;
}
