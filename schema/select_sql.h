#pragma once
// The statements a data set runs, composed from the one it was given. A statement of the
// form "select * from <table> [where ...] [order by ...]" is keyed: its rows are known by
// their row ids, read in pages and can be written back. Any other statement is read whole.
//
// The row filter comes in as placeholders :__f0, :__f1 bound to its values; the sort column
// is always quoted. Nothing but the given statement and column names becomes statement text.
#include "schema/sql_dialect.h"
#include "schema/sql_filter.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <utility>

class SelectSql
{
public:
    static const QString kFilterPrefix;  // "__f"
    static const QString kLocateParam;   // "__loc"
    static const QString kRowId;         // "__rowid"

    explicit SelectSql(const QString &statement = QString(), SqlDialect dialect = SqlDialect::Sqlite);

    const QString &statement() const { return statement_; }
    bool isKeyed() const { return keyed_; }
    const QString &table() const { return table_; }  // as written; keyed statements only

    // The filter applied (an empty one: none) and the sort column (empty: none) used by the
    // texts below that are asked for "sorted".
    void setFilter(const SqlFilter &filter);
    void setSort(const QString &field, Qt::SortOrder order);
    bool isFiltered() const { return !where_.isEmpty(); }

    // No rows, the statement's columns.
    QString probe() const;
    // Keyed: the number of rows (the statement's order left out, so no index walk is paid).
    QString count() const;
    // Keyed: the row ids in the data set's order; with a limit, only the first ones. A sort
    // ends with the row id, so a limited and a whole reading order equal values alike.
    QString rowIds(bool sorted, int limit = -1) const;
    // Keyed: the rows in the statement's order, the row id first.
    QString rowsWithIds() const;
    // Keyed: the rows with the given ids (count placeholders), the row id first.
    QString rowsByIds(int count) const;
    // Keyed: the ids of the rows whose field equals :__loc.
    QString locate(const QString &field) const;
    // Keyed: the row id and the given fields, in the data set's order.
    QString columns(const QStringList &fields, bool sorted) const;
    // Not keyed: every row.
    QString whole(bool sorted) const;

    // Keyed writes with positional placeholders: the fields given, then (update, delete) the row id.
    // On a server the insert and the update return the row id of the row written.
    QString insert(const QStringList &fields) const;
    QString update(const QStringList &fields) const;
    QString deleteRow() const;

    // named placeholders of a statement, each once, in order of appearance (not inside quoted
    // texts or names).
    static QStringList placeholders(const QString &sql);

    // The value of every placeholder of sql: filter values for :__f<n>, then extra, then
    // params. False with error set when one has no value.
    bool parameterValues(const QString &sql, const QVariantMap &params, const QVariantMap &extra,
        QVector<std::pair<QString, QVariant>> &values, QString &error) const;

private:
    QString select(const QString &columns, bool sorted) const;
    // The statement with the row id first; ordered: with its own order by.
    QString inner(bool ordered) const;
    QString orderBy(bool byRowId) const;
    QString byRowId() const;  // " where <the row id is the last placeholder>"

    QString statement_;
    SqlDialect dialect_ = SqlDialect::Sqlite;
    bool keyed_ = false;
    QString table_;
    QString rest_;            // " where ..." / " order by ..." of the statement
    QString statementWhere_;  // the statement's " where ..." alone
    bool orderAlone_ = true;  // after its order by, no limit or offset
    QString where_;
    QVariantList filterValues_;
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
