/*
 * Adapts a DataSet to Qt's table model for grids. The model's own columns are each mapped to a
 * field index in fieldOfColumn_, rebuilt whenever the data set, the columns or the data set's
 * layout change. The data set's row signals are forwarded as the model's begin/end insert and
 * remove calls and dataChanged. Cells are read by row through DataSet::value; the display role
 * formats them with displayText, and sorting is handed to the data set.
 */
#include "database/data_set_model.h"

#include "common/system_date_format.h"

#include <QLocale>
#include <QSize>

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent)
{ }

void DataSetModel::setDataSet(DataSet *dataSet)
{
    beginResetModel();
    // Only connections from the old data set to this model are dropped, so a previous data set no
    // longer drives this model.
    if (dataSet_) disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet_) {
        connect(dataSet_, &DataSet::layoutReset, this, &DataSetModel::resetFromDataSet);
        connect(dataSet_, &DataSet::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
        connect(dataSet_, &DataSet::rowsInserted, this, [this] { endInsertRows(); });
        connect(dataSet_, &DataSet::rowsAboutToBeRemoved, this,
            [this](int first, int last) { beginRemoveRows(QModelIndex(), first, last); });
        connect(dataSet_, &DataSet::rowsRemoved, this, [this] { endRemoveRows(); });
        connect(dataSet_, &DataSet::rowsChanged, this, [this](int first, int last) {
            emit dataChanged(index(first, 0), index(last, columnCount() - 1));
        });
        // QPointer already goes null on destruction; detaching also resets the model so no view
        // keeps rows of a gone data set.
        connect(dataSet_, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    fieldOfColumn_.clear();
    // A field the data set lacks maps to -1, for which DataSet::value gives an invalid QVariant
    // and the cell shows empty.
    for (const auto &c : columns_) fieldOfColumn_ << (dataSet_ ? dataSet_->fieldIndex(c.field) : -1);
    endResetModel();
}

void DataSetModel::setColumns(const QVector<GridColumn> &columns)
{
    beginResetModel();
    columns_ = columns;
    fieldOfColumn_.clear();
    for (const auto &c : columns_) fieldOfColumn_ << (dataSet_ ? dataSet_->fieldIndex(c.field) : -1);
    endResetModel();
}

void DataSetModel::resetFromDataSet()
{
    beginResetModel();
    fieldOfColumn_.clear();
    for (const auto &c : columns_) fieldOfColumn_ << (dataSet_ ? dataSet_->fieldIndex(c.field) : -1);
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !dataSet_) return 0;
    return dataSet_->recordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns_.size();
}

QString DataSetModel::displayText(const GridColumn &column, const QVariant &value)
{
    // Fixed with decimals 2 turns 3.14159 into "3.14", or "3,14" under a comma locale; DateTime
    // passes the value as a day number to formatShown.
    if (value.isNull() || !value.isValid()) return QString();
    switch (column.format) {
    case GridColumn::Format::DateTime:
        return DateTimeDays::formatShown(value.toDouble(), column.pattern);
    case GridColumn::Format::Fixed:
        return QLocale().toString(value.toDouble(), 'f', column.decimals);
    case GridColumn::Format::Plain:
        break;
    }
    // Plain doubles get up to 15 significant digits and the locale separator; other types use
    // QVariant's own text.
    if (value.typeId() == QMetaType::Double) return QLocale().toString(value.toDouble(), 'g', 15);
    return value.toString();
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!dataSet_ || !index.isValid() || index.column() >= columns_.size()) return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    // A column past fieldOfColumn_ reads as field -1, hence an invalid value.
    const QVariant v = dataSet_->value(index.row(), fieldOfColumn_.value(index.column(), -1));
    if (role == Qt::EditRole) return v;
    return displayText(columns_[index.column()], v);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < columns_.size()) {
        if (role == Qt::DisplayRole) return columns_[section].title;
        // Only the width is suggested; a height of 0 leaves the row height to the view.
        if (role == Qt::SizeHintRole) return QSize(columns_[section].width, 0);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void DataSetModel::sort(int column, Qt::SortOrder order)
{
    if (!dataSet_ || column < 0 || column >= columns_.size()) return;
    dataSet_->setSort(columns_[column].field, order);  // resets the model through layoutReset
}
