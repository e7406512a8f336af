/*
 * Turns one journal select statement into the texts a grid-backed query needs: row-id lists for
 * paging, row counts, column probes, locating a row, and inserts, updates and deletes by row id.
 * The constructor splits a simple "select * from T" with an optional where and order tail into the
 * table, its where part and its order part. setFilter and setSort then add a user filter and a
 * sort column, which later texts apply by wrapping the statement in a derived table named __q.
 * parameterValues binds the named placeholders of any produced text. On Postgres, row-id lookups
 * go through postgresRowIdIn instead of rowid comparisons.
 */
#include "schema/select_sql.h"

#include "schema/journal_tables.h"

#include <QRegularExpression>

// parameterValues reads a placeholder named this prefix plus a number as an index into the filter
// values, so ":__f2" binds the third one.
const QString SelectSql::kFilterPrefix = QStringLiteral("__f");
const QString SelectSql::kLocateParam = QStringLiteral("__loc");
// The alias the row id gets inside the wrapped statement, so the outer select can filter, sort and
// return it under its own name.
const QString SelectSql::kRowId = QStringLiteral("__rowid");

namespace {

// placeholderList(3) gives "?,?,?": the repeated text loses its trailing comma.
QString placeholderList(int count)
{
    return QString(QStringLiteral("?,")).repeated(count).chopped(1);
}

// A statement read from as a table needs a name on a server.
const QString kDerived = QStringLiteral(" as __q");

}  // namespace

SelectSql::SelectSql(const QString &statement, SqlDialect dialect) : statement_(statement), dialect_(dialect)
{
    // The form the journal statements take; joins and anything else are read whole.
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_]*)"
                       "(\\s+(?:where|order)\\b.*)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // A match keeps the table with any quotes it had, plus the tail from where or order on: for
    // select * from "t-5" where a>1 order by b desc, table_ is "t-5" in its quotes and rest_ is "
    // where a>1 order by b desc".
    const auto m = re.match(statement);
    keyed_ = m.hasMatch();
    if (keyed_) {
        table_ = m.captured(1);
        rest_ = m.captured(2);
        static const QRegularExpression order(
            QStringLiteral("\\s+order\\s+by\\b"), QRegularExpression::CaseInsensitiveOption);
        const int at = rest_.indexOf(order);
        // In that example statementWhere_ is " where a>1"; with no order part it is the whole
        // tail.
        statementWhere_ = at < 0 ? rest_ : rest_.left(at);
        static const QRegularExpression rowLimit(
            QStringLiteral("\\b(?:limit|offset)\\b"), QRegularExpression::CaseInsensitiveOption);
        // orderAlone_ is false only when the order part carries limit or offset, that is, when the
        // statement's order also decides which rows are taken and so must not be dropped.
        orderAlone_ = at < 0 || !rest_.mid(at).contains(rowLimit);
    }
}

void SelectSql::setFilter(const SqlFilter &filter)
{
    // An empty filter clears the outer where; the values are kept by position for parameterValues.
    where_ = filter.isEmpty() ? QString() : QStringLiteral(" where ") + filter.whereText(kFilterPrefix);
    filterValues_ = filter.values();
}

void SelectSql::setSort(const QString &field, Qt::SortOrder order)
{
    sortField_ = field;
    sortOrder_ = order;
}

// Sorting descending on Temp with byRowId gives ' order by "Temp" desc, __rowid desc'; the row-id
// tie-break keeps rows with equal values in one order across pages. With no sort field there is no
// clause at all, even with byRowId.
QString SelectSql::orderBy(bool byRowId) const
{
    if (sortField_.isEmpty()) return QString();
    const QString direction =
        sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" asc") : QStringLiteral(" desc");
    return QStringLiteral(" order by ") + quoteIdentifier(sortField_) + direction +
        (byRowId ? QStringLiteral(", ") + kRowId + direction : QString());
}

// With ordered false the statement's order part is dropped and only its where is kept.
QString SelectSql::inner(bool ordered) const
{
    return QStringLiteral("select rowid as ") + kRowId + QStringLiteral(", * from ") + table_ +
        (ordered ? rest_ : statementWhere_);
}

QString SelectSql::select(const QString &columns, bool sorted) const
{
    if (where_.isEmpty() && !sorted)  // the statement as it is, the columns asked for
        return QStringLiteral("select ") + columns + QStringLiteral(" from ") + table_ + rest_;
    // A sort ends with the row id, so it alone decides the order: the statement's own order
    // (unless it picks rows by a limit) would only cost a walk of an index or a sort of its own.
    const bool resorted = sorted && !sortField_.isEmpty() && orderAlone_;
    return QStringLiteral("select ") + columns + QStringLiteral(" from (") + inner(!resorted) +
        QLatin1Char(')') + kDerived + where_ + (sorted ? orderBy(true) : QString());
}

QString SelectSql::probe() const
{
    // limit 0 returns the columns without rows; a keyed statement probes the bare table, since its
    // where or order cannot change the columns.
    if (keyed_) return QStringLiteral("select * from ") + table_ + QStringLiteral(" limit 0");
    return QStringLiteral("select * from (") + statement_ + QLatin1Char(')') + kDerived +
        QStringLiteral(" limit 0");
}

QString SelectSql::count() const
{
    // Without a filter the count needs no wrapping, and the order part is left out because it
    // cannot change a count.
    if (where_.isEmpty()) return QStringLiteral("select count(*) from ") + table_ + statementWhere_;
    return QStringLiteral("select count(*) from (select * from ") + table_ + statementWhere_ +
        QLatin1Char(')') + kDerived + where_;
}

QString SelectSql::rowIds(bool sorted, int limit) const
{
    // A plain select reads the table itself and names the id rowid; a wrapped one takes it from
    // the inner select as __rowid. A negative limit adds no limit.
    const bool plain = where_.isEmpty() && !sorted;
    return select(plain ? QStringLiteral("rowid") : kRowId, sorted) +
        (limit >= 0 ? QStringLiteral(" limit ") + QString::number(limit) : QString());
}

QString SelectSql::rowsWithIds() const
{
    // Either way the row id comes first: as rowid in a plain select, or as the inner __rowid
    // column that * carries through the wrapping.
    return select(where_.isEmpty() ? QStringLiteral("rowid, *") : QStringLiteral("*"), false);
}

QString SelectSql::rowsByIds(int count) const
{
    const QString rows = QStringLiteral("select rowid, * from ") + table_ + QStringLiteral(" where ");
    // On the server "rowid in (...)" would compute every row's number to find a page's.
    if (dialect_ == SqlDialect::Postgres) return rows + postgresRowIdIn(count);
    // A count of 3 gives "... where rowid in (?,?,?)".
    return rows + QStringLiteral("rowid in (") + placeholderList(count) + QLatin1Char(')');
}

// Finds the id of a row whose field equals :__loc among the filtered rows, joining that condition
// to the filter with "and" when there is a filter.
QString SelectSql::locate(const QString &field) const
{
    return QStringLiteral("select ") + kRowId + QStringLiteral(" from (") + inner(true) + QLatin1Char(')') +
        kDerived + where_ + (where_.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
        quoteIdentifier(field) + QStringLiteral("=:") + kLocateParam;
}

QString SelectSql::columns(const QStringList &fields, bool sorted) const
{
    QStringList quoted;
    for (const QString &f : fields) quoted << quoteIdentifier(f);
    const bool plain = where_.isEmpty() && !sorted;
    return select(
        (plain ? QStringLiteral("rowid") : kRowId) + QStringLiteral(", ") + quoted.join(QStringLiteral(", ")),
        sorted);
}

// Wraps the whole original statement, so it also serves statements the constructor could not
// split; with no row id here, the sort has no tie-break.
QString SelectSql::whole(bool sorted) const
{
    return QStringLiteral("select * from (") + statement_ + QLatin1Char(')') + kDerived + where_ +
        (sorted ? orderBy(false) : QString());
}

QString SelectSql::insert(const QStringList &fields) const
{
    // On Postgres the statement itself returns the new or changed row's id.
    const QString returning =
        dialect_ == SqlDialect::Postgres ? QStringLiteral(" returning rowid") : QString();
    // With no fields the row gets every column's default.
    if (fields.isEmpty())
        return QStringLiteral("insert into ") + table_ + QStringLiteral(" default values") + returning;
    QStringList quoted;
    for (const QString &f : fields) quoted << quoteIdentifier(f);
    return QStringLiteral("insert into ") + table_ + QStringLiteral(" (") + quoted.join(QLatin1Char(',')) +
        QStringLiteral(") values (") + placeholderList(fields.size()) + QLatin1Char(')') + returning;
}

QString SelectSql::update(const QStringList &fields) const
{
    QStringList sets;
    for (const QString &f : fields) sets << quoteIdentifier(f) + QStringLiteral("=?");
    // The field placeholders come before those of byRowId, so values are bound fields first and
    // the row id last.
    return QStringLiteral("update ") + table_ + QStringLiteral(" set ") + sets.join(QLatin1Char(',')) +
        byRowId() + (dialect_ == SqlDialect::Postgres ? QStringLiteral(" returning rowid") : QString());
}

QString SelectSql::deleteRow() const
{
    return QStringLiteral("delete from ") + table_ + byRowId();
}

QString SelectSql::byRowId() const
{
    // On the server the row is found by its address, not by every row's number.
    if (dialect_ == SqlDialect::Postgres) return QStringLiteral(" where ") + postgresRowIdIn(1);
    return QStringLiteral(" where rowid=?");
}

QStringList SelectSql::placeholders(const QString &sql)
{
    // Quoted texts and quoted identifiers are blanked to '' first, so a colon inside them is not
    // read as a placeholder.
    static const QRegularExpression quoted(QStringLiteral("'(?:[^']|'')*'|\"(?:[^\"]|\"\")*\""));
    // The look-behind skips a colon that follows a word character or another colon, so "::int"
    // casts and "a:b" are not taken as names.
    static const QRegularExpression re(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QString bare = sql;
    bare.replace(quoted, QStringLiteral("''"));
    QStringList names;
    auto it = re.globalMatch(bare);
    while (it.hasNext()) {
        const QString n = it.next().captured(1);
        // Each name is listed once, in order of first appearance: ":x and ':y' and :x" gives just
        // "x".
        if (!names.contains(n)) names << n;
    }
    return names;
}

bool SelectSql::parameterValues(const QString &sql, const QVariantMap &params, const QVariantMap &extra,
    QVector<std::pair<QString, QVariant>> &values, QString &error) const
{
    // Filter values come first, then extra, then params; a "__f" name that is not a number in
    // range falls through to the two maps.
    values.clear();
    for (const QString &name : placeholders(sql)) {
        bool isFilterValue = false;
        const int filterIndex =
            name.startsWith(kFilterPrefix) ? name.mid(kFilterPrefix.size()).toInt(&isFilterValue) : -1;
        if (isFilterValue && filterIndex >= 0 && filterIndex < filterValues_.size()) {
            values.push_back({name, filterValues_.at(filterIndex)});
        } else if (extra.contains(name)) {
            values.push_back({name, extra.value(name)});
        } else if (params.contains(name)) {
            values.push_back({name, params.value(name)});
        } else {
            error = QStringLiteral("Не задано значение параметра %1.").arg(name);
            // values keeps whatever was bound before the missing name.
            return false;
        }
    }
    return true;
}
