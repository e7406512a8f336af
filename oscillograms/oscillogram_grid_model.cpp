/*
 * A two-row table model over one curve. When filled, row 0 holds the sample numbers from 0 and row
 * 1 the rounded values, with column 0 holding the titles. When cleared, it reports one row of two
 * empty cells. fill and clear each reset the whole model, so views re-read the counts.
 */
#include "oscillograms/oscillogram_grid_model.h"

#include "oscillograms/oscillogram.h"

#include <QBrush>
#include <QLocale>
#include <QPalette>

void OscillogramGridModel::clear()
{
    beginResetModel();
    filled_ = false;
    curve_.clear();
    samples_.clear();
    endResetModel();
}

void OscillogramGridModel::fill(const QString &curve, const QVector<double> &samples)
{
    beginResetModel();
    filled_ = true;
    if (!curve.isEmpty()) curve_ = curve;
    samples_ = samples;
    endResetModel();
}

QString OscillogramGridModel::cell(int column, int row) const
{
    if (!filled_) return QString();
    if (column == 0) return row == 0 ? QStringLiteral("№") : curve_;
    // Column c shows sample c-1, so with 2 000 samples columns 1..2000 hold data; any column past
    // that gives empty text.
    if (column > samples_.size()) return QString();
    if (row == 0) return QString::number(column - 1);
    // QLocale() is the default locale, so the decimal separator follows the system setting.
    return QLocale().toString(roundedSample(samples_[column - 1]), 'g', 15);
}

int OscillogramGridModel::rowCount(const QModelIndex &parent) const
{
    // Filled: 2 rows and samples+1 columns, e.g. 2 000 samples give 2 001 columns; cleared: 1 row
    // and 2 columns.
    return parent.isValid() ? 0 : (filled_ ? 2 : 1);
}

int OscillogramGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (filled_ ? int(samples_.size()) + 1 : 2);
}

QVariant OscillogramGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return cell(index.column(), index.row());
    if (role == Qt::BackgroundRole && (index.row() == 0 || index.column() == 0))
        return QPalette().brush(QPalette::Button);
    return {};
}
