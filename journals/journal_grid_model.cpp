/*
 * Builds, once per journal, the list of download-grid columns from the journal's description, and
 * serves the texts of those columns to a table view. A row is a record index in reading order,
 * looked up in the shared device state on each request. fill() fixes the row count at the number
 * of records collected at that moment, and clear() sets it to zero.
 */
#include "journals/journal_grid_model.h"

#include "common/datetime_days.h"
#include "common/system_date_format.h"
#include "modbus/round_to_power.h"

#include <QLocale>

namespace {

// The download grid's columns: which field (or which counter) each shows.
struct DeviceColumn {
    QString title;
    int width = 0;
    const JournalField *field = nullptr;
    int drive = 0, counter = 0;  // a counter column when field is null
};

// Fields with a download column and the counter columns are placed at their own column indexes, so
// the vector follows the grid's order whatever the field order. A counter's number is kept
// zero-based: counter 1 becomes 0.
QVector<DeviceColumn> deviceColumns(Journal kind)
{
    const JournalDescription &j = journalDescription(kind);
    QVector<DeviceColumn> cols(j.deviceColumnCount());
    for (const JournalField &f : j.fields)
        if (f.deviceColumn >= 0) cols[f.deviceColumn] = {f.deviceCaption, f.deviceWidth, &f, 0, 0};
    for (const CounterColumn &c : counterColumns(kind))
        cols[c.deviceColumn] = {c.deviceCaption, j.counters.deviceWidth, nullptr, c.drive, c.counter - 1};
    return cols;
}

const QVector<DeviceColumn> &columnsOf(Journal kind)
{
    // Built on first use and kept; the index is the journal's value minus one, so the value 1
    // takes the first entry.
    static const QVector<DeviceColumn> all[] = {deviceColumns(Journal::Measurements),
        deviceColumns(Journal::Events), deviceColumns(Journal::Switchings)};
    return all[int(kind) - 1];
}

QString flagText(int flag)
{
    // Only 0 and 1 get a suffix; 2 gives just "2".
    return QString::number(flag) +
        (flag == 0          ? QStringLiteral(" (ушло)")
                : flag == 1 ? QStringLiteral(" (пришло)")
                            : QString());
}

}  // namespace

JournalGridModel::JournalGridModel(Journal kind, const DeviceDataState &data, QObject *parent)
    : QAbstractTableModel(parent), kind_(kind), data_(data), titles_(titles(kind))
{ }

QStringList JournalGridModel::titles(Journal kind)
{
    QStringList t;
    for (const DeviceColumn &c : columnsOf(kind)) t << c.title;
    return t;
}

QVector<int> JournalGridModel::widths(Journal kind)
{
    QVector<int> w;
    for (const DeviceColumn &c : columnsOf(kind)) w << c.width;
    return w;
}

QString JournalGridModel::widestText(Journal kind, int column)
{
    const JournalField *f = columnsOf(kind).at(column).field;
    // Counter columns, flag fields and fields that are not dates all return empty.
    if (!f || f->flag || f->type != ColumnType::DateTime) return QString();
    return valueText(kind, *f, DateTimeDays::encode(2088, 12, 28, 20, 58, 58, 888));
}

QString JournalGridModel::cellText(Journal kind, const DeviceDataState &data, int row, int column)
{
    const DeviceColumn &c = columnsOf(kind).at(column);
    if (!c.field)
        return QString::number(journalDescription(kind).counters.value(data, row, c.drive, c.counter));
    const JournalField &f = *c.field;
    // The number column shows the position, not a stored number: row 0 shows "1".
    if (f.role == ColumnRole::Number) return QString::number(row + 1);
    return valueText(kind, f, f.value(data, row, f.index));
}

QString JournalGridModel::valueText(Journal kind, const JournalField &f, const QVariant &v)
{
    // A flag field is shown as a flag whatever its type.
    if (f.flag) return flagText(v.toInt());
    switch (f.type) {
    case ColumnType::DateTime:
        return DateTimeDays::formatShown(
            v.toDouble(), QString::fromLatin1(journalDescription(kind).deviceStampFormat));
    case ColumnType::Float:
        // Shortest form of the rounded value, with the locale's decimal separator.
        return QLocale().toString(RoundToPower(v.toDouble(), -f.decimals), 'g', 15);
    case ColumnType::Int:
        return QString::number(v.toLongLong());
    case ColumnType::Memo:
    case ColumnType::VarChar120:
        break;
    }
    return v.toString();
}

int JournalGridModel::recordCount() const
{
    return collectedRecordCount(data_, kind_);
}

void JournalGridModel::clear()
{
    beginResetModel();
    rows_ = 0;
    endResetModel();
}

void JournalGridModel::fill()
{
    beginResetModel();
    rows_ = recordCount();
    endResetModel();
}

int JournalGridModel::rowCount(const QModelIndex &parent) const
{
    // Taking the smaller of the filled count and the current count keeps rows in range when the
    // state holds fewer records than at fill(). After clear() the count stays 0 even while records
    // are held.
    return parent.isValid() ? 0 : qMin(rows_, recordCount());
}

int JournalGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : titles_.size();
}

QVariant JournalGridModel::data(const QModelIndex &index, int role) const
{
    // Rows at or beyond rowCount() give no text, so cellText is never asked for a record that is
    // gone.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return QVariant();
    return cellText(kind_, data_, index.row(), index.column());
}

QVariant JournalGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size())
        return QVariant();
    return titles_.at(section);
}
