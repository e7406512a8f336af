/*
 * Holds a query's result over the connection's SQLite handle and moves a cursor over it. open runs
 * a probe of the statement to learn the column names, appends the calculated field names after the
 * stored ones, and then reloads. Filter, filtered-flag and sort changes reload only when they
 * affect an open set. Cursor moves emit currentRowChanged, close emits layoutReset, and the set
 * closes itself when the connection announces it is closing.
 */
#include "database/data_set.h"

#include "database/database_connection.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

DataSet::DataSet(DatabaseConnection &db, QObject *parent) : QObject(parent), db_(db)
{
    connect(&db_, &DatabaseConnection::aboutToClose, this, &DataSet::onConnectionClosing);
}

DataSet::~DataSet()
{
    stopReader();
}

void DataSet::onConnectionClosing()
{
    close();
    writes_.clear();  // finalized before the connection goes
}

void DataSet::setStatement(const QString &sql)
{
    statement_ = sql;
    // Parameters the new text does not name are forgotten.
    const QStringList names = SelectSql::placeholders(sql);
    // erase returns the following iterator, so the loop advances by hand only when it keeps an
    // entry.
    for (auto it = params_.begin(); it != params_.end();) {
        if (names.contains(it.key()))
            ++it;
        else
            it = params_.erase(it);
    }
}

void DataSet::setParam(const QString &name, const QVariant &value)
{
    params_[name] = value;
}

void DataSet::setCalculatedFields(const QStringList &names, CalcFieldsFn fn)
{
    calcNames_ = names;
    calcFn_ = std::move(fn);
}

bool DataSet::setFilter(const SqlFilter &filter)
{
    filter_ = filter;
    // A closed or unfiltered set only stores the new filter; otherwise the result is reload's.
    return !isOpen() || !filtered_ || reload();
}

bool DataSet::setFiltered(bool on)
{
    if (filtered_ == on) return true;
    filtered_ = on;
    // Toggling the flag while the filter is empty changes no rows, so nothing is reloaded.
    return !isOpen() || filter_.isEmpty() || reload();
}

bool DataSet::setSort(const QString &field, Qt::SortOrder order)
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("Набор данных закрыт.");
        return false;
    }
    if (fieldIndex(field) < 0) {
        lastError_ = QStringLiteral("Нет поля \"%1\".").arg(field);
        return false;
    }
    // The previous sort is kept so that a failed reload leaves the set sorted as it was.
    const QString oldField = sortField_;
    const Qt::SortOrder oldOrder = sortOrder_;
    sortField_ = field;
    sortOrder_ = order;
    if (reload()) return true;
    sortField_ = oldField;
    sortOrder_ = oldOrder;
    return false;
}

void DataSet::clearSort()
{
    if (sortField_.isEmpty()) return;
    sortField_.clear();
    if (isOpen()) reload();
}

QString DataSet::sortText() const
{
    if (sortField_.isEmpty()) return QString();
    return sortField_ + (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

bool DataSet::open()
{
    if (isOpen()) return true;
    lastError_.clear();
    if (!db_.isOpen()) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    if (statement_.trimmed().isEmpty()) {
        lastError_ = QStringLiteral("Текст запроса не задан.");
        return false;
    }
    sql_ = SelectSql(statement_);
    fields_.clear();
    fieldIndex_.clear();

    SqliteStatement q(db_.nativeHandle());
    if (!runQuery(q, sql_.probe())) return false;
    // This single step runs the probe, so an error raised while executing it is caught here, and
    // not only one raised while preparing it.
    q.next();
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        return false;
    }
    for (int i = 0; i < q.columnCount(); ++i) fields_ << q.columnName(i);
    storedFieldCount_ = fields_.size();
    fields_ << calcNames_;
    // When names repeat, the map keeps the first index, so a calculated field that shares a stored
    // column's name is reachable only by its index.
    for (int i = 0; i < fields_.size(); ++i)
        if (!fieldIndex_.contains(fields_[i])) fieldIndex_.insert(fields_[i], i);

    // Each open starts unsorted. The state becomes Browse before reload and goes back to Closed if
    // reload fails, so a failed open leaves the set closed.
    sortField_.clear();
    state_ = State::Browse;
    if (!reload()) {
        state_ = State::Closed;
        return false;
    }
    return true;
}

void DataSet::close()
{
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    stopReader();
    keys_.clear();
    count_ = 0;
    counted_ = Counted();
    allRows_.clear();
    pages_.clear();
    clearPending();
    sortField_.clear();
    cursor_ = 0;
    eof_ = bof_ = true;
    emit layoutReset();
}

int DataSet::recordCount() const
{
    if (!isOpen()) return 0;
    if (!sql_.isKeyed()) return allRows_.size();
    // For a keyed set, count_ stands in for keys_.size() while reader_ is set.
    return reader_ ? count_ : keys_.size();
}

void DataSet::setCursor(int index)
{
    const int n = recordCount();
    const int before = cursor_;
    // Clamping to max(0, n - 1) keeps the cursor at 0 for an empty set. With n = 3, index 7 gives
    // 2; with n = 0 the cursor is 0 and eof and bof are both true.
    cursor_ = std::clamp(index, 0, std::max(0, n - 1));
    eof_ = bof_ = n == 0;
    if (cursor_ != before && n > 0) emit currentRowChanged(cursor_);
}

bool DataSet::first()
{
    if (!checkBrowse()) return false;
    setCursor(0);
    return recordCount() > 0;
}

bool DataSet::last()
{
    if (!checkBrowse()) return false;
    setCursor(recordCount() - 1);
    return recordCount() > 0;
}

bool DataSet::next()
{
    if (!checkBrowse()) return false;
    // At the last row only eof_ is set and the cursor stays; bof_ is cleared only when the cursor
    // actually moves.
    if (cursor_ + 1 >= recordCount()) {
        eof_ = true;
        return false;
    }
    ++cursor_;
    bof_ = false;
    emit currentRowChanged(cursor_);
    return true;
}

bool DataSet::prior()
{
    if (!checkBrowse()) return false;
    if (cursor_ <= 0) {
        bof_ = true;
        return false;
    }
    --cursor_;
    eof_ = false;
    emit currentRowChanged(cursor_);
    return true;
}

bool DataSet::setRecNo(int recNo)
{
    if (!checkBrowse()) return false;
    // recNo is 1-based; 0, or a number past the count, fails with a message and leaves the cursor
    // where it is.
    if (recNo < 1 || recNo > recordCount()) {
        lastError_ = QStringLiteral("Нет записи с номером %1.").arg(recNo);
        return false;
    }
    setCursor(recNo - 1);
    return true;
}

bool DataSet::locate(const QString &field, const QVariant &value)
{
    if (!checkBrowse()) return false;
    const int f = fieldIndex(field);
    if (f < 0) {
        lastError_ = QStringLiteral("Нет поля \"%1\".").arg(field);
        return false;
    }
    // Unkeyed sets and calculated fields are searched in the locally held rows. Otherwise the
    // database returns the matching keys, and the scan over keys_ picks the first match in the
    // set's own order.
    if (!sql_.isKeyed() || isCalculated(f)) return locateInRows(f, value);
    ensureKeys();
    SqliteStatement q(db_.nativeHandle());
    if (!runQuery(q, sql_.locate(field), {{SelectSql::kLocateParam, value}})) return false;
    QSet<qint64> found;
    while (q.next()) found.insert(q.int64(0));
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        return false;
    }
    if (found.isEmpty()) return false;
    for (int i = 0; i < keys_.size(); ++i) {
        if (found.contains(keys_[i])) {
            setCursor(i);
            return true;
        }
    }
    return false;
}

QVariant DataSet::value(int row, int field) const
{
    const Row *r = rowAt(row);
    if (!r || field < 0 || field >= r->size()) return QVariant();
    return r->at(field);
}

QVariant DataSet::fieldValue(const QString &name) const
{
    const int f = fieldIndex(name);
    if (f < 0) {
        lastError_ = QStringLiteral("Нет поля \"%1\".").arg(name);
        return QVariant();
    }
    // During Insert or Edit a pending value wins; during Insert a field without one reads as null
    // instead of the cursor row's value.
    if (state_ == State::Insert || state_ == State::Edit) {
        if (pendingSet_.value(f)) return pendingValues_.value(f);
        if (state_ == State::Insert) return QVariant();
    }
    if (recordCount() == 0) return QVariant();
    return value(cursor_, f);
}

qint32 DataSet::fieldInt(const QString &name) const
{
    const QVariant v = fieldValue(name);
    // Doubles are cast, which truncates toward zero (2.9 gives 2); other values go through
    // toLongLong, and a value that does not convert gives 0.
    if (v.typeId() == QMetaType::Double) return qint32(v.toDouble());
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? qint32(n) : 0;
}

double DataSet::fieldDouble(const QString &name) const
{
    bool ok = false;
    const double d = fieldValue(name).toDouble(&ok);
    return ok ? d : 0.0;
}

QString DataSet::fieldText(const QString &name) const
{
    const QVariant v = fieldValue(name);
    // Doubles use the default locale with 15 significant digits, so 0.5 shows as "0,5" on a ','
    // system; fieldString uses plain toString instead.
    if (v.typeId() == QMetaType::Double) return QLocale().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

QString DataSet::fieldString(const QString &name) const
{
    return fieldValue(name).toString();
}

int DataSet::cachedRowCount() const
{
    // Counts the rows held in memory, meaning the paged rows of a keyed set or all rows otherwise,
    // and not recordCount.
    return sql_.isKeyed() ? pages_.rowCount() : allRows_.size();
}
