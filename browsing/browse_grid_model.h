#pragma once
// The model of a database page's grid: the data set's rows in the grid's columns, the title
// of the sorted column bold, and the events flag shown as a word, centred on white.
#include "database/data_set_model.h"

class BrowseGridModel : public DataSetModel
{
    Q_OBJECT
public:
    using DataSetModel::DataSetModel;

    // -1: every title normal.
    void setBoldColumn(int column);
    int boldColumn() const { return boldColumn_; }
    // The column whose values are the events flag (-1: none).
    void setFlagColumn(int column) { flagColumn_ = column; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int boldColumn_ = -1;
    int flagColumn_ = -1;
};
