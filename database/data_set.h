#pragma once
// A query over the database with a current record, the way the journal pages, trends,
// downloads and configuration rows use it: a statement with the named parameters Time0 and
// Time1, typed field access, append/edit/post/delete, locate, a row filter of whitelisted
// conditions, a sort by one column and calculated fields filled by a callback.
//
// Statements of the form "select * from <table> [where ...] [order by ...]" are read
// lazily: opening counts the rows and reads the first row ids in order; the other ids of a
// large data set are read on a thread of its own (RowIdReader) while the first rows are
// shown, and waited for only when a row past them is asked for. The rows themselves are
// fetched in pages when asked for, a few pages kept. Such a data set can be edited. Any
// other statement is read whole and is read-only.
//
// The parts: SelectSql composes the statements, SqlStatement runs them, PageCache holds
// the pages, StatementCache the prepared writes; the class itself is the cursor and editor.
#include "database/page_cache.h"
#include "database/row_id_reader.h"
#include "database/statement_cache.h"
#include "schema/select_sql.h"
#include "schema/sql_filter.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>
#include <utility>

class DatabaseConnection;

class DataSet : public QObject
{
    Q_OBJECT
public:
    using Row = QVector<QVariant>;
    // Fills calc (one slot per calculated field, in declaration order) from the row's stored
    // columns; runs for every row fetched.
    using CalcFieldsFn = std::function<void(const DataSet &ds, const Row &row, Row &calc)>;
    enum class State { Closed, Browse, Insert, Edit };

    static constexpr int kPageRows = PageCache::kPageRows;
    static constexpr int kCachedPages = PageCache::kCachedPages;
    // Row ids read when the data set opens; the rest of a larger one are read behind.
    static constexpr int kFirstRowIds = 2 * kPageRows;

    explicit DataSet(DatabaseConnection &db, QObject *parent = nullptr);
    ~DataSet() override;

    // Statement and parameters (names without the colon: "Time0").
    void setStatement(const QString &sql);
    QString statement() const { return statement_; }
    void clearStatement() { setStatement(QString()); }
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return params_.value(name); }

    void setCalculatedFields(const QStringList &names, CalcFieldsFn fn);

    // Row filter; applied at once when the data set is open.
    bool setFilter(const SqlFilter &filter);
    const SqlFilter &filter() const { return filter_; }
    bool setFiltered(bool on);
    bool filtered() const { return filtered_; }

    // Sort of the open rows by one column (stored or calculated); forgotten on close.
    bool setSort(const QString &field, Qt::SortOrder order);
    void clearSort();
    QString sortText() const;  // "Field ASC", "Field DESC" or ""
    QString sortField() const { return sortField_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    bool open();
    void close();
    bool isOpen() const { return state_ != State::Closed; }
    State state() const { return state_; }
    bool isEditable() const { return sql_.isKeyed(); }

    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }

    // Current record, numbered from 1.
    bool first();
    bool last();
    bool next();
    bool prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int recNo() const { return isOpen() && recordCount() > 0 ? cursor_ + 1 : 0; }
    bool setRecNo(int recNo);

    QStringList fieldNames() const { return fields_; }
    int fieldCount() const { return fields_.size(); }
    int fieldIndex(const QString &name) const { return fieldIndex_.value(name, -1); }
    bool isCalculated(int field) const { return field >= storedFieldCount_; }

    // Any row (0-based) and field; invalid QVariant when out of range or unreadable.
    QVariant value(int row, int field) const;

    // Fields of the current record (the pending values while appending or editing).
    QVariant fieldValue(const QString &name) const;
    qint32 fieldInt(const QString &name) const;     // null or text that is no number: 0
    double fieldDouble(const QString &name) const;  // null: 0
    double fieldDateTime(const QString &name) const { return fieldDouble(name); }
    QString fieldString(const QString &name) const;  // long texts too; null: ""
    // The value as text for editing or export: numbers with the locale's decimal
    // separator (up to 15 significant digits), texts as they are, null as "".
    QString fieldText(const QString &name) const;

    bool append();
    bool edit();
    bool setFieldValue(const QString &name, const QVariant &value);
    bool post();
    void cancel();
    bool deleteRecord();

    // Makes the first row (in the data set's order) whose field equals value current.
    bool locate(const QString &field, const QVariant &value);

    // All values of one field in the data set's order (null and text as 0).
    QVector<double> columnAsDoubles(const QString &field) const;
    // Several fields in one pass (a series' X and Y); empty vectors for an unknown field.
    QVector<QVector<double>> columnsAsDoubles(const QStringList &fields) const;

    QString lastError() const { return lastError_; }
    // Rows held in memory now (the lazy pages, or every row of a whole-read data set).
    int cachedRowCount() const;
    // Keyed: whether every row id is held (false while they are being read behind).
    bool holdsAllRowIds() const { return !reader_; }
    // Keyed: waits until every row id is held.
    void readAllRowIds() const { ensureKeys(); }

signals:
    void layoutReset();  // opened, closed, filtered or sorted again
    void rowsChanged(int first, int last);
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted(int first, int last);
    void rowsAboutToBeRemoved(int first, int last);
    void rowsRemoved(int first, int last);
    // The current record moved (0-based row), for a grid that follows it.
    void currentRowChanged(int row);

private:
    using ParamValues = QVector<std::pair<QString, QVariant>>;

    // reading (data_set_reading.cpp)
    bool reload();
    bool loadKeys();
    bool countRows();
    bool readKeys(const QString &sql, QVector<qint64> &keys) const;
    void readRestBehind();
    void ensureKeys() const;
    void stopReader();
    bool loadAll();
    bool sortByCalculated(int field);
    bool runQuery(SqlStatement &q, const QString &sql, const QVariantMap &extra = {}) const;
    bool fetchRows(int from, int count, QVector<Row> &rows) const;
    const Row *rowAt(int row) const;
    void computeCalc(Row &row) const;
    int sortIndex() const { return fieldIndex(sortField_); }
    bool sortedInSql() const;
    bool locateInRows(int field, const QVariant &value);

    // editing (data_set_editing.cpp)
    void clearPending();
    // The statement run, null when it failed.
    SqlStatement *runWrite(
        const QByteArray &key, const std::function<QString()> &sql, const QVector<QVariant> &values);
    bool checkBrowse();

    void setCursor(int index);
    void onConnectionClosing();

    DatabaseConnection &db_;
    QVariantMap params_;
    QStringList calcNames_;
    CalcFieldsFn calcFn_;
    SqlFilter filter_;
    bool filtered_ = false;
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString statement_;
    SelectSql sql_;  // as of the last open

    State state_ = State::Closed;
    QStringList fields_;
    QHash<QString, int> fieldIndex_;
    int storedFieldCount_ = 0;
    mutable QVector<qint64> keys_;  // keyed: row ids in order (the first ones while reader_ runs)
    mutable int count_ = 0;         // keyed: rows
    mutable std::unique_ptr<RowIdReader> reader_;
    int readerRun_ = 0;  // tells a finished reading of an earlier opening from the current one
    // The last count of this opening: its statement, values and the connection's changes then.
    struct Counted {
        QString sql;
        ParamValues values;
        int changes = -1;
        int rows = 0;
    } counted_;
    QVector<Row> allRows_;  // otherwise: every row
    mutable PageCache pages_;
    int cursor_ = 0;
    bool eof_ = true;
    bool bof_ = true;

    QVector<QVariant> pendingValues_;  // by field, while appending or editing
    QVector<char> pendingSet_;
    int pendingCount_ = 0;
    StatementCache writes_;
    mutable QString lastError_;
};
