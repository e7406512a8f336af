/*
 * Formats stored journal rows for export. gridColumns merges the journal's grid fields with its
 * switch-counter columns and orders them by grid position. The formatter resolves each column to
 * an index in the given rows once, at construction. head and line then build CSV or text through
 * locale-free value text, encoded in Windows-1251, or one JSON object per record. A stored column
 * missing from the rows is recorded and reported through complete().
 */
#include "database/journal_export.h"

#include "common/cp1251.h"
#include "common/datetime_days.h"
#include "common/system_date_format.h"
#include "schema/switch_counters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace {

const QString kCsvSeparator = QStringLiteral(";");
const QString kTextSeparator = QStringLiteral("     ");
const QString kLineEnd = QStringLiteral("\r\n");
// The stored time as the command line gives times: ISO 8601 with milliseconds.
const QString kIsoStamp = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");

// grid is the grid position used for ordering. counter is 0 for a plain field or the counter's
// number taken from the source text. time marks the record time, stored as days.
struct GridColumn {
    int grid;
    QString name;
    QString source;  // the stored column the value comes from
    int counter;
    bool time;
};

QVector<GridColumn> gridColumns(Journal journal)
{
    const JournalDescription &j = journalDescription(journal);
    QVector<GridColumn> cols;
    for (const JournalField &f : j.fields) {
        // Fields with no grid column (negative) and the saving time are left out of every export.
        if (f.gridColumn < 0 || f.role == ColumnRole::SavingTime) continue;
        cols.push_back({f.gridColumn, f.column, f.column, 0, f.role == ColumnRole::RecordTime});
    }
    for (const CounterColumn &c : counterColumns(journal))
        cols.push_back({c.gridColumn, c.field, c.textColumn, c.counter, false});
    // The stable sort keeps the listed order for equal grid positions, so fields stay ahead of
    // counters there.
    std::stable_sort(
        cols.begin(), cols.end(), [](const GridColumn &a, const GridColumn &b) { return a.grid < b.grid; });
    return cols;
}

// The value as text for export: integers as they are, reals with a point and up to 15
// significant digits (never through the locale), texts unchanged, null as nothing.
QString valueText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 'g' with 15 digits and no locale: 0.1 gives "0.1", 1e20 gives "1e+20", always with a
        // point.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QString();
    default:
        // A null value of a known type also gives empty text.
        return v.isNull() ? QString() : v.toString();
    }
}

}  // namespace

ExportFormat exportFormatForPath(const QString &path)
{
    // "data.csv.txt" counts as CSV, while "DATA.CSV" gives text.
    return path.contains(QStringLiteral(".csv"), Qt::CaseSensitive) ? ExportFormat::Csv : ExportFormat::Text;
}

std::optional<ExportFormat> exportFormatFromName(const QString &name)
{
    if (name == QStringLiteral("csv")) return ExportFormat::Csv;
    if (name == QStringLiteral("txt")) return ExportFormat::Text;
    if (name == QStringLiteral("jsonl")) return ExportFormat::JsonLines;
    return std::nullopt;
}

QStringList exportColumnNames(Journal journal)
{
    QStringList names;
    for (const GridColumn &c : gridColumns(journal)) names << c.name;
    return names;
}

JournalExportFormatter::JournalExportFormatter(
    Journal journal, ExportFormat format, const QStringList &storedColumns)
    : journal_(journal), format_(format)
{
    const JournalDescription &j = journalDescription(journal);
    stampFormat_ = QString::fromLatin1(j.exportStampFormat);
    separator_ = format == ExportFormat::Csv ? kCsvSeparator : kTextSeparator;
    // A missing sensor reads -1; the measurement and switch exports write it as 0.
    zeroForMinusOne_ = journal == Journal::Measurements || journal == Journal::Switchings;
    for (const GridColumn &g : gridColumns(journal)) {
        Column c;
        c.name = g.name;
        // indexOf gives -1 when the stored column is absent. Only the first absent one is kept,
        // and every column is still added.
        c.source = storedColumns.indexOf(g.source);
        c.counter = g.counter;
        c.time = g.time;
        if (c.source < 0 && missing_.isEmpty()) missing_ = g.source;
        columns_.push_back(c);
    }
}

QByteArray JournalExportFormatter::head(const QString &tableName, const QDateTime &now) const
{
    if (format_ == ExportFormat::JsonLines) return QByteArray();
    QString out;
    if (format_ == ExportFormat::Text) {
        out += QStringLiteral("Время и дата: ") + QLocale::system().toString(now, QLocale::ShortFormat) +
            QStringLiteral(". Выполняется экспорт БД ") + QString::fromUtf8(journalTexts(journal_).word) +
            QStringLiteral(" устройства КТЗ-РПН из таблицы ") + tableName + QStringLiteral(" в файл.") +
            kLineEnd;
    }
    // The separator also follows the last name, e.g. "A;B;" then CR LF.
    for (const Column &c : columns_) out += c.name + separator_;
    out += kLineEnd;
    return toCp1251(out);
}

QString JournalExportFormatter::text(const Column &c, const QVector<QVariant> &row) const
{
    const QVariant v = row.value(c.source);
    if (c.time) {
        bool ok = false;
        const double days = v.toDouble(&ok);
        // The stored time is a number of days. A null or non-numeric value gives an empty field
        // instead of a date.
        return v.isNull() || !ok ? QString() : DateTimeDays::formatShown(days, stampFormat_);
    }
    const QString t =
        c.counter > 0 ? QString::number(switchCounterItem(v.toString(), c.counter)) : valueText(v);
    // This applies to counter items and plain values alike, so a counter item of -1 is also
    // written as "0".
    if (zeroForMinusOne_ && t == QStringLiteral("-1")) return QStringLiteral("0");
    return t;
}

QByteArray JournalExportFormatter::line(const QVector<QVariant> &row) const
{
    if (format_ == ExportFormat::JsonLines) return jsonLine(row);
    QString out;
    for (const Column &c : columns_) out += text(c, row) + separator_;
    out += kLineEnd;
    return toCp1251(out);
}

QByteArray JournalExportFormatter::jsonLine(const QVector<QVariant> &row) const
{
    QJsonObject o;
    for (const Column &c : columns_) {
        const QVariant v = row.value(c.source);
        if (c.time) {
            bool ok = false;
            const double days = v.toDouble(&ok);
            o.insert(
                c.name, v.isNull() || !ok ? QJsonValue() : QJsonValue(DateTimeDays::format(days, kIsoStamp)));
        } else if (zeroForMinusOne_ &&
            (c.counter > 0 ? switchCounterItem(v.toString(), c.counter) == -1
                           : valueText(v) == QStringLiteral("-1"))) {
            // A missing sensor reads -1: the files write 0, JSON an absent value.
            o.insert(c.name, QJsonValue());
        } else if (c.counter > 0) {
            o.insert(c.name, switchCounterItem(v.toString(), c.counter));
        } else {
            o.insert(c.name, QJsonValue::fromVariant(v));
        }
    }
    // Compact JSON ends with LF only, and is in UTF-8 as toJson gives it, not in Windows-1251.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}
