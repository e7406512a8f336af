#pragma once
// The oscillogram's table: two rows, the sample numbers and the curve with its 2 000 values
// rounded to one decimal (in the system's number format), the first row and column fixed.
// Cleared it is two empty cells in one row.
#include <QAbstractTableModel>
#include <QString>
#include <QVector>

class OscillogramGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void clear();
    // `curve` empty: the row title stays what it was.
    void fill(const QString &curve, const QVector<double> &samples);
    // The text of cell (column, row), row 0 the fixed row.
    QString cell(int column, int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString curve_;
    QVector<double> samples_;
    bool filled_ = false;
};
