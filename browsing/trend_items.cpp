/*
 * Builds, once per journal, the list of quantities a trend can show, taken from the journal
 * schema, and computes the left axis range for a set of drawn values. Schema fields with a trend
 * caption come first, in grid-column order, followed by the journal's counter columns that have a
 * caption. trendItems hands out references to these cached lists.
 */
#include "browsing/trend_items.h"

#include <algorithm>

namespace {

constexpr double kFlatMargin = 10;
constexpr double kRangeMargin = 0.05;

QVector<TrendItem> build(Journal journal)
{
    const JournalDescription &d = journalDescription(journal);
    // The combo lists the quantities in the order of the database grid.
    QVector<const JournalField *> fields;
    for (const JournalField &f : d.fields)
        if (!f.trendCaption.isEmpty()) fields << &f;
    // Stable, so fields that share a grid column keep their schema order.
    std::stable_sort(fields.begin(), fields.end(),
        [](const JournalField *a, const JournalField *b) { return a->gridColumn < b->gridColumn; });
    QVector<TrendItem> items;
    for (const JournalField *f : fields) items.push_back({f->trendCaption, f->column, f->trendSuffix});
    for (const CounterColumn &c : counterColumns(journal)) {
        if (c.trendCaption.isEmpty()) continue;
        // Counter items carry no suffix; the counter, drive and text column tell the point reader
        // which counter text to parse.
        TrendItem item {c.trendCaption, c.field, QString()};
        item.counter = c.counter;
        item.drive = c.drive;
        item.textColumn = c.textColumn;
        items << item;
    }
    return items;
}

}  // namespace

const QVector<TrendItem> &trendItems(Journal journal)
{
    // Built on the first call and kept afterwards; any journal other than these two gets the empty
    // list.
    static const QVector<TrendItem> measurements = build(Journal::Measurements);
    static const QVector<TrendItem> switchings = build(Journal::Switchings);
    static const QVector<TrendItem> none;
    switch (journal) {
    case Journal::Measurements:
        return measurements;
    case Journal::Switchings:
        return switchings;
    default:
        return none;
    }
}

AxisRange trendLeftRange(const QVector<double> &values)
{
    if (values.isEmpty()) return {-kFlatMargin, kFlatMargin};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    if (*lo == *hi) return {*lo - kFlatMargin, *hi + kFlatMargin};
    // Example: values 2..12 give a margin of 0.5 and the range [1.5, 12.5], while a repeated 5
    // takes the flat branch above and gives [-5, 15].
    const double margin = (*hi - *lo) * kRangeMargin;
    return {*lo - margin, *hi + margin};
}
