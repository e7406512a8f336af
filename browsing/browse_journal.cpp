#include "browsing/browse_journal.h"

#include "database/switch_counters.h"

namespace {

// The date patterns of the grids; "/" is the date separator the grids show.
const QString kRecordTimePattern = QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz");
const QString kSavingTimePattern = QStringLiteral("dd/MM/yyyy hh:mm:ss");
constexpr int kFirstColumnWidth = 140;
constexpr int kValueColumnWidth = 150;
constexpr int kCounterColumnWidth = 180;

const QVector<FilterField> &measurementFields()
{
    static const QVector<FilterField> fields {
        {"Темп. блока, °С", "KTZRPNBlockTemperature"},
        {"Темп. окр. ср., °С", "KTZRPNAirTemperature"},
        {"Ток обм. ф.А, А", "KTZRPNObmCurrent0"},
        {"Ток обм. ф.B, А", "KTZRPNObmCurrent1"},
        {"Ток обм. ф.C, А", "KTZRPNObmCurrent2"},
        {"Темп. масла 1, °С", "KTZRPNOilTemperature0"},
        {"Темп. в шк. пр. 1,°С", "KTZRPNShkafTemperature0"},
        {"Темп. масла 2, °С", "KTZRPNOilTemperature1"},
        {"Темп. в шк. пр. 2,°С", "KTZRPNShkafTemperature1"},
        {"Темп. масла 3, °С", "KTZRPNOilTemperature2"},
        {"Темп. в шк. пр. 3,°С", "KTZRPNShkafTemperature2"},
    };
    return fields;
}

const QVector<FilterField> &switchFields()
{
    static const QVector<FilterField> fields {
        {"Темп. блока,°С", "KTZRPNSwitchBlockTemperature"},
        {"Темп. окр. ср.,°С", "KTZRPNSwitchAirTemperature"},
        {"Ток обм. ф.А,А", "KTZRPNSwitchObmCurrent0"},
        {"Ток обм. ф.B,А", "KTZRPNSwitchObmCurrent1"},
        {"Ток обм. ф.C,А", "KTZRPNSwitchObmCurrent2"},
        {"Темп. масла 1,°С", "KTZRPNSwitchOilTemperature0"},
        {"Темп. в шк. пр.1,°С", "KTZRPNSwitchShkafTemperature0"},
        {"Темп. масла 2,°С", "KTZRPNSwitchOilTemperature1"},
        {"Темп. в шк. пр.2,°С", "KTZRPNSwitchShkafTemperature1"},
        {"Темп. масла 3,°С", "KTZRPNSwitchOilTemperature2"},
        {"Темп. в шк. пр.3,°С", "KTZRPNSwitchShkafTemperature2"},
        {"Ком. износ ф.А,%", "KTZRPNSwitchCommResource0"},
        {"Ком. износ ф.В,%", "KTZRPNSwitchCommResource1"},
        {"Ком. износ ф.С,%", "KTZRPNSwitchCommResource2"},
        {"Номер отп. пр.1", "KTZRPNSwitchRpnNumber0"},
        {"Номер отп. пр.2", "KTZRPNSwitchRpnNumber1"},
        {"Номер отп. пр.3", "KTZRPNSwitchRpnNumber2"},
        {"Мех. износ пр.1,%", "KTZRPNSwitchMechResource0"},
        {"Мех. износ пр.2,%", "KTZRPNSwitchMechResource1"},
        {"Мех. износ пр.3,%", "KTZRPNSwitchMechResource2"},
        {"Число перекл. пр.1", "KTZRPNSwitchSwFullNumber0"},
        {"Число перекл. пр.2", "KTZRPNSwitchSwFullNumber1"},
        {"Число перекл. пр.3", "KTZRPNSwitchSwFullNumber2"},
        {"Ток двиг. пр.1,А", "KTZRPNSwitchCurrent0"},
        {"Ток двиг. пр.2,А", "KTZRPNSwitchCurrent1"},
        {"Ток двиг. пр.3,А", "KTZRPNSwitchCurrent2"},
        {"Момент пр.1,Н/м", "KTZRPNSwitchMoment0"},
        {"Момент пр.2,Н/м", "KTZRPNSwitchMoment1"},
        {"Момент пр.3,Н/м", "KTZRPNSwitchMoment2"},
        {"Длит. пер. пр.1,с", "KTZRPNSwitchTime0"},
        {"Длит. пер. пр.2,с", "KTZRPNSwitchTime1"},
        {"Длит. пер. пр.3,с", "KTZRPNSwitchTime2"},
    };
    return fields;
}

// Titles of the measured columns, in the order block, air, currents A, B, C, then oil and
// cabinet per drive; the switchings grid shows them under the same titles.
QStringList measuredTitles()
{
    return QStringLiteral(
        "Дата создания записи|Дата сохранения в БД|Темп. блока КТЗ-РПН, °С|Темп. окр. среды, °С|Ток через "
        "обм. ф.А, А|Ток через обм. ф.B, А|Ток через обм. ф.C, А|Темп. масла в баке привода 1, °С|Темп. в "
        "шкафу привода 1, °С|Темп. масла в баке привода 2, °С|Темп. в шкафу привода 2, °С|Темп. масла в баке "
        "привода 3, °С|Темп. в шкафу привода 3, °С")
        .split(QLatin1Char('|'))
        .mid(2);
}

QStringList measuredColumns(const QString &prefix)
{
    QStringList c {prefix + QStringLiteral("BlockTemperature"), prefix + QStringLiteral("AirTemperature")};
    for (int i = 0; i < 3; ++i) c << prefix + QStringLiteral("ObmCurrent%1").arg(i);
    for (int d = 0; d < 3; ++d)
        c << prefix + QStringLiteral("OilTemperature%1").arg(d)
          << prefix + QStringLiteral("ShkafTemperature%1").arg(d);
    return c;
}

GridColumn column(const QString &field, const QString &title, int width,
    GridColumn::Format format = GridColumn::Format::Plain, const QString &pattern = QString(),
    int decimals = 0)
{
    GridColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    c.format = format;
    c.pattern = pattern;
    c.decimals = decimals;
    return c;
}

void addDates(QVector<GridColumn> &cols, const QString &recordField, const QString &savingField,
    const QString &recordPattern)
{
    const QStringList titles = QStringLiteral(
        "Дата создания записи|Дата сохранения в БД|Темп. блока КТЗ-РПН, °С|Темп. окр. среды, °С|Ток через "
        "обм. ф.А, А|Ток через обм. ф.B, А|Ток через обм. ф.C, А|Темп. масла в баке привода 1, °С|Темп. в "
        "шкафу привода 1, °С|Темп. масла в баке привода 2, °С|Темп. в шкафу привода 2, °С|Темп. масла в баке "
        "привода 3, °С|Темп. в шкафу привода 3, °С")
                                   .split(QLatin1Char('|'));
    cols << column(recordField, titles[0], kFirstColumnWidth, GridColumn::Format::DateTime, recordPattern)
         << column(
                savingField, titles[1], kFirstColumnWidth, GridColumn::Format::DateTime, kSavingTimePattern);
}

void addMeasured(QVector<GridColumn> &cols, const QString &prefix)
{
    const QStringList fields = measuredColumns(prefix);
    const QStringList titles = measuredTitles();
    for (int i = 0; i < fields.size(); ++i) cols << column(fields[i], titles[i], kValueColumnWidth);
}

}  // namespace

const QVector<FilterField> &filterFields(Journal table)
{
    static const QVector<FilterField> events {
        {QStringLiteral("Код события"), QStringLiteral("KTZRPNRecordEventCode")}};
    static const QVector<FilterField> none;
    switch (table) {
    case Journal::Measurements:
        return measurementFields();
    case Journal::Events:
        return events;
    case Journal::Switchings:
        return switchFields();
    default:
        return none;
    }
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
    for (int d = 0; d < 3; ++d)
        for (int k = 1; k <= kSwitchCounterCount; ++k) names << switchCounterFieldName(k, d);
    return names;
}

QVector<GridColumn> browseGridColumns(Journal table)
{
    QVector<GridColumn> cols;
    switch (table) {
    case Journal::Measurements:
        addDates(cols, QStringLiteral("KTZRPNRecordDateTime"), QStringLiteral("KTZRPNRecordSavingDateTime"),
            kSavingTimePattern);
        addMeasured(cols, QStringLiteral("KTZRPN"));
        break;
    case Journal::Events:
        addDates(cols, QStringLiteral("KTZRPNRecordEventDateTime"),
            QStringLiteral("KTZRPNRecordEventSavingDateTime"), kRecordTimePattern);
        cols << column(QStringLiteral("KTZRPNRecordEventFlag"), QStringLiteral("Признак"), 60)
             << column(QStringLiteral("KTZRPNRecordEventCode"), QStringLiteral("Код события"), 100)
             << column(QStringLiteral("KTZRPNRecordEventCodeString"),
                    QStringLiteral("Расшифровка кода события"), 600);
        break;
    case Journal::Switchings: {
        addDates(cols, QStringLiteral("KTZRPNSwitchRecordDateTime"),
            QStringLiteral("KTZRPNSwitchRecordSavingDateTime"), kRecordTimePattern);
        addMeasured(cols, QStringLiteral("KTZRPNSwitch"));
        const QStringList titles = QStringLiteral(
            "Коммутационный износ ф.А, %|Коммутационный износ ф.В, %|Коммутационный износ ф.С, %|Номер "
            "отпайки прив. 1|Номер отпайки прив. 2|Номер отпайки прив. 3|Механический износ прив. 1, "
            "%|Механический износ прив. 2, %|Механический износ прив. 3, %|Общее число переключений прив. "
            "1|Общее число переключений прив. 2|Общее число переключений прив. 3|Ток двигателя прив. 1, "
            "А|Ток двигателя прив. 2, А|Ток двигателя прив. 3, А|Момент на валу прив. 1, Н/м|Момент на валу "
            "прив. 2, Н/м|Момент на валу прив. 3, Н/м|Длит. перекл. прив. 1, сек|Длит. перекл. прив. 2, "
            "сек|Длит. перекл. прив. 3, сек|Число переключений 1 прив. 1|Число переключений 50 прив. 3")
                                       .split(QLatin1Char('|'));
        // Per quantity the three drives (or phases); decimals of the "0.00" and "0.0" formats.
        const struct {
            const char *base;
            int decimals;
        } groups[] = {{"CommResource", 2}, {"RpnNumber", -1}, {"MechResource", 2}, {"SwFullNumber", -1},
            {"Current", 1}, {"Moment", 1}, {"Time", 1}};
        int t = 0;
        for (const auto &g : groups)
            for (int d = 0; d < 3; ++d, ++t) {
                const QString field = QStringLiteral("KTZRPNSwitch%1%2").arg(QLatin1String(g.base)).arg(d);
                cols << (g.decimals < 0 ? column(field, titles[t], kValueColumnWidth)
                                        : column(field, titles[t], kValueColumnWidth,
                                              GridColumn::Format::Fixed, QString(), g.decimals));
            }
        for (int d = 0; d < 3; ++d)
            for (int k = 1; k <= kSwitchCounterCount; ++k)
                cols << column(switchCounterFieldName(k, d),
                    QStringLiteral("Число переключений %1 прив. %2").arg(k).arg(d + 1), kCounterColumnWidth);
        break;
    }
    default:
        break;
    }
    return cols;
}

QString browseIndexStatement(Journal table, const QString &tableName)
{
    if (table != Journal::Events || tableName.isEmpty()) return QString();
    return QStringLiteral("create index if not exists %1 on %2 (KTZRPNRecordEventDateTime desc,"
                          "KTZRPNRecordEventNumber desc)")
        .arg(quoteIdentifier(tableName + QStringLiteral("_time")), quoteIdentifier(tableName));
}

QString eventFlagWord(const QVariant &flag)
{
    bool ok = false;
    const qlonglong v = flag.toLongLong(&ok);
    if (ok && v == 0) return QStringLiteral("Ушло");
    if (ok && v == 1) return QStringLiteral("Пришло");
    return QStringLiteral("-");
}
