#include "journals/journal_grid_model.h"

#include "database/datetime_days.h"
#include "modbus/round_to_power.h"

#include <QLocale>

namespace {

const char *const kPhaseCurrentTitles[3] = {
    "Ток через обм. ф.А, А", "Ток через обм. ф.B, А", "Ток через обм. ф.C, А"};

QString fixed(float value, int decimals)
{
    // Shortest form of the rounded value, with the locale's decimal separator.
    return QLocale().toString(RoundToPower(double(value), -decimals), 'g', 15);
}

QString stamp(double dateTime, bool withMs)
{
    return DateTimeDays::format(
        dateTime, withMs ? QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz") : QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Columns 0 to 6, alike in the measurement and switch grids: number, time, the two
// temperatures, the three phase currents.
template<class Record>
QString leadingCell(const Record &r, int row, int column, bool withMs)
{
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return stamp(r.DateTime, withMs);
    case 2:
        return QString::number(r.BlockTemperature);
    case 3:
        return QString::number(r.AirTemperature);
    default:
        return QString::number(r.ObmCurrent[column - 4]);
    }
}

QString measurementCell(const ArchiveRecord &r, int row, int column)
{
    if (column < 7) return leadingCell(r, row, column, false);
    const int d = (column - 7) / 2;
    return QString::number((column - 7) % 2 == 0 ? r.OilTemperature[d] : r.ShkafTemperature[d]);
}

QString eventCell(const EventRecord &r, int row, int column)
{
    switch (column) {
    case 0:
        return QString::number(row + 1);
    case 1:
        return stamp(r.DateTime, true);
    case 2:
        return QString::number(r.Flag) +
            (r.Flag == 0          ? QStringLiteral(" (ушло)")
                    : r.Flag == 1 ? QStringLiteral(" (пришло)")
                                  : QString());
    case 3:
        return QString::number(r.Code);
    default:
        return r.CodeText;
    }
}

QString switchCell(const SwitchRecord &r, int row, int column)
{
    if (column < 7) return leadingCell(r, row, column, true);
    if (column < 10) return fixed(r.CommResource[column - 7], 2);
    if (column < 34) {
        const int d = (column - 10) / 8;
        const SwitchDriveData &v = r.Drives[d];
        switch ((column - 10) % 8) {
        case 0:
            return QString::number(r.OilTemperature[d]);
        case 1:
            return QString::number(r.ShkafTemperature[d]);
        case 2:
            return QString::number(v.RpnNumber);
        case 3:
            return fixed(v.MechResource, 2);
        case 4:
            return QString::number(v.SwFullNumber);
        case 5:
            return fixed(v.DriveCurrent, 1);
        case 6:
            return fixed(v.ValMoment, 1);
        default:
            return fixed(v.SwitchTime, 1);
        }
    }
    const int d = (column - 34) / kTapCount, k = (column - 34) % kTapCount;
    return QString::number(r.Drives[d].SwNumber[k]);
}

}  // namespace

JournalGridModel::JournalGridModel(JournalKind kind, const DeviceDataState &data, QObject *parent)
    : QAbstractTableModel(parent), kind_(kind), data_(data), titles_(titles(kind))
{ }

QStringList JournalGridModel::titles(JournalKind kind)
{
    QStringList t;
    switch (kind) {
    case JournalKind::Measurements:
        t << QStringLiteral("№") << QStringLiteral("Дата и время")
          << QStringLiteral("Темп. блока КТЗ-РПН, °С") << QStringLiteral("Темп. окр. среды, °С");
        for (const char *p : kPhaseCurrentTitles) t << QString::fromUtf8(p);
        for (int d = 1; d <= 3; ++d)
            t << QStringLiteral("Темп. масла в баке привода %1, °С").arg(d)
              << QStringLiteral("Темп. в шкафу привода %1, °С").arg(d);
        break;
    case JournalKind::Events:
        t << QStringLiteral("№") << QStringLiteral("Дата и время") << QStringLiteral("Признак")
          << QStringLiteral("Код") << QStringLiteral("Расшифровка кода");
        break;
    case JournalKind::Switchings:
        t << QStringLiteral("№") << QStringLiteral("Дата и время")
          << QStringLiteral("Темп. блока КТЗ-РПН, °С") << QStringLiteral("Темп. окр. среды, °С");
        for (const char *p : kPhaseCurrentTitles) t << QString::fromUtf8(p);
        // Cyrillic phase letters here, unlike the currents.
        t << QStringLiteral("Комм. износ ф.А, %") << QStringLiteral("Комм. износ ф.В, %")
          << QStringLiteral("Комм. износ ф.С, %");
        for (int d = 1; d <= 3; ++d)
            t << QStringLiteral("Темп. масла в баке привода %1, °С").arg(d)
              << QStringLiteral("Темп. в шкафу привода %1, °С").arg(d)
              << QStringLiteral("Номер отпайки прив. %1").arg(d)
              << QStringLiteral("Мех. износ прив. %1, %").arg(d)
              << QStringLiteral("Общее число переключений прив. %1").arg(d)
              << QStringLiteral("Ток двигателя прив. %1, А").arg(d)
              << QStringLiteral("Момент на валу прив. %1, Н/м").arg(d)
              << QStringLiteral("Длит. перекл. прив. %1, сек").arg(d);
        for (int d = 1; d <= 3; ++d)
            for (int k = 1; k <= kTapCount; ++k)
                t << QStringLiteral("Число переключений %1 прив. %2").arg(k).arg(d);
        break;
    }
    return t;
}

QVector<int> JournalGridModel::widths(JournalKind kind)
{
    switch (kind) {
    case JournalKind::Measurements:
        return {60, 150, 170, 140, 150, 150, 150, 220, 190, 220, 190, 220, 190};
    case JournalKind::Events:
        return {40, 150, 80, 50, 780};
    case JournalKind::Switchings:
        break;
    }
    QVector<int> w {60, 150, 170, 140, 150, 150, 150, 130, 130, 130};
    for (int d = 0; d < 3; ++d) w << 220 << 190 << 160 << 150 << 240 << 170 << 190 << 170;
    for (int i = 0; i < 3 * kTapCount; ++i) w << 220;
    return w;
}

QString JournalGridModel::cellText(JournalKind kind, const DeviceDataState &data, int row, int column)
{
    switch (kind) {
    case JournalKind::Measurements:
        return measurementCell(data.ArchiveRecords.at(row), row, column);
    case JournalKind::Events:
        return eventCell(data.EventRecords.at(row), row, column);
    case JournalKind::Switchings:
        break;
    }
    return switchCell(data.SwitchRecords.at(row), row, column);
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
    return parent.isValid() ? 0 : qMin(rows_, recordCount());
}

int JournalGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : titles_.size();
}

QVariant JournalGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount()) return QVariant();
    return cellText(kind_, data_, index.row(), index.column());
}

QVariant JournalGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles_.size())
        return QVariant();
    return titles_.at(section);
}
