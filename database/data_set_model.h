#pragma once
// A read-only table model over a DataSet for the journal grids: the grid's own columns
// (field, title, width, display format), values fetched lazily page by page as the view
// asks for them. Clicking a title sorts through the data set (see sortByColumn).
#include "database/data_set.h"

#include <QAbstractTableModel>
#include <QPointer>

struct GridColumn {
    enum class Format { Plain, DateTime, Fixed };
    QString field;
    QString title;
    int width = 100;
    Format format = Format::Plain;
    QString pattern;   // Format::DateTime: a Qt pattern, "/" the system's date separator
    int decimals = 0;  // Format::Fixed: digits after the decimal separator ("0.00" is 2)
};

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);

    // nullptr detaches (the grid shows nothing).
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return dataSet_; }
    void setColumns(const QVector<GridColumn> &columns);
    const QVector<GridColumn> &columns() const { return columns_; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the formatted text; EditRole: the stored value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

    // The text a value gets in a column (locale decimal separator).
    static QString displayText(const GridColumn &column, const QVariant &value);

private:
    void resetFromDataSet();

    QPointer<DataSet> dataSet_;
    QVector<GridColumn> columns_;
    QVector<int> fieldOfColumn_;
};
