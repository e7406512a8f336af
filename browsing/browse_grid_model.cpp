#include "browsing/browse_grid_model.h"

#include "browsing/browse_journal.h"

#include <QBrush>
#include <QFont>

void BrowseGridModel::setBoldColumn(int column)
{
    const int before = boldColumn_;
    boldColumn_ = column;
    if (before != column && columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant BrowseGridModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && index.column() == flagColumn_) {
        switch (role) {
        case Qt::DisplayRole:
            return eventFlagWord(DataSetModel::data(index, Qt::EditRole));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignTop);
        case Qt::BackgroundRole:
            return QBrush(Qt::white);
        case Qt::ForegroundRole:
            return QBrush(Qt::black);
        default:
            break;
        }
    }
    return DataSetModel::data(index, role);
}

QVariant BrowseGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The grid sets its widths itself; the title row takes the height of its font.
    if (role == Qt::SizeHintRole && orientation == Qt::Horizontal) return QVariant();
    if (role == Qt::FontRole && orientation == Qt::Horizontal) {
        QFont f;
        f.setBold(section == boldColumn_);
        return f;
    }
    return DataSetModel::headerData(section, orientation, role);
}
