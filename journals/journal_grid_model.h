#pragma once
// The grid of a journal page: the records of the last download in reading order, in the
// download grid's columns of the journal's description. The row number is column 0.
#include "devicedata/records.h"
#include "schema/journal_schema.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class JournalGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    JournalGridModel(Journal kind, const DeviceDataState &data, QObject *parent = nullptr);

    Journal kind() const { return kind_; }
    // Empties the grid (titles stay); the records are read from the state by fill().
    void clear();
    // Shows every record of the journal held in the state now.
    void fill();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QStringList titles(Journal kind);
    static QVector<int> widths(Journal kind);
    // The widest text a column's values can have, for a column whose width must fit every
    // value whole (dates); empty for the others.
    static QString widestText(Journal kind, int column);
    // The text of one cell: `row` is the index of the record in reading order.
    static QString cellText(Journal kind, const DeviceDataState &data, int row, int column);
    // The text a value of `field` gets in the grid.
    static QString valueText(Journal kind, const JournalField &field, const QVariant &value);
    // Column of the event code and of its flag in the events grid.
    static constexpr int kEventFlagColumn = 2;
    static constexpr int kEventCodeColumn = 3;

private:
    int recordCount() const;

    Journal kind_;
    const DeviceDataState &data_;
    QStringList titles_;
    int rows_ = 0;
};
