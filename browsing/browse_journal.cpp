#include "browsing/browse_journal.h"

#include "schema/switch_counters.h"

#include <algorithm>

namespace {

// The fields the database grid shows, in its column order.
QVector<const JournalField *> gridFields(Journal table)
{
    QVector<const JournalField *> shown;
    for (const JournalField &f : journalDescription(table).fields)
        if (f.gridColumn >= 0) shown << &f;
    std::sort(shown.begin(), shown.end(),
        [](const JournalField *a, const JournalField *b) { return a->gridColumn < b->gridColumn; });
    return shown;
}

GridColumn gridColumn(const JournalField &f)
{
    GridColumn c;
    c.field = f.column;
    c.title = f.gridCaption;
    c.width = f.gridWidth;
    if (f.type == ColumnType::DateTime) {
        c.format = GridColumn::Format::DateTime;
        c.pattern = f.gridPattern;
    } else if (f.decimals >= 0) {
        c.format = GridColumn::Format::Fixed;
        c.decimals = f.decimals;
    }
    return c;
}

}  // namespace

QVector<FilterField> filterFields(Journal table)
{
    QVector<FilterField> fields;
    for (const JournalField *f : gridFields(table))
        if (!f->filterCaption.isEmpty()) fields.push_back({f->filterCaption, f->column});
    return fields;
}

QStringList filterCaptions(Journal table)
{
    QStringList captions;
    for (const FilterField &f : filterFields(table)) captions << f.caption;
    return captions;
}

QString filterColumn(Journal table, const QString &caption)
{
    for (const FilterField &f : filterFields(table))
        if (f.caption == caption) return f.column;
    return QString();
}

QStringList switchCounterFieldNames()
{
    QStringList names;
    for (const CounterColumn &c : counterColumns(Journal::Switchings)) names << c.field;
    return names;
}

QStringList switchCounterTextColumns()
{
    return counterTextColumns(Journal::Switchings);
}

QVector<GridColumn> browseGridColumns(Journal table)
{
    QVector<GridColumn> cols;
    for (const JournalField *f : gridFields(table)) cols << gridColumn(*f);
    for (const CounterColumn &c : counterColumns(table)) {
        GridColumn counter;
        counter.field = c.field;
        counter.title = c.gridCaption;
        counter.width = journalDescription(table).counters.gridWidth;
        cols << counter;
    }
    return cols;
}

int flagGridColumn(Journal table)
{
    for (const JournalField &f : journalDescription(table).fields)
        if (f.flag) return f.gridColumn;
    return -1;
}

QString browseIndexStatement(Journal table, const QString &tableName)
{
    if (table != Journal::Events || tableName.isEmpty()) return QString();
    const JournalDescription &j = journalDescription(table);
    return QStringLiteral("create index if not exists %1 on %2 (%3 desc,%4 desc)")
        .arg(quoteIdentifier(tableName + QStringLiteral("_time")), quoteIdentifier(tableName),
            j.recordTimeColumn(), j.recordNumberColumn());
}

QString eventFlagWord(const QVariant &flag)
{
    bool ok = false;
    const qlonglong v = flag.toLongLong(&ok);
    if (ok && v == 0) return QStringLiteral("Ушло");
    if (ok && v == 1) return QStringLiteral("Пришло");
    return QStringLiteral("-");
}
