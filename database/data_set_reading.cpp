// DataSet: reading the rows (row ids and pages for keyed statements, whole reads otherwise),
// sorting by calculated fields, and whole columns for charts.
#include "database/data_set.h"

#include "database/database_connection.h"
#include "database/variant_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

bool DataSet::runQuery(SqlStatement &q, const QString &sql, const QVariantMap &extra) const
{
    ParamValues values;
    QString error;
    if (!q.prepare(sql)) {
        lastError_ = q.error();
        return false;
    }
    if (!sql_.parameterValues(sql, params_, extra, values, error)) {
        lastError_ = error;
        return false;
    }
    for (const auto &[name, value] : values) {
        if (!q.bind(name, value)) {
            lastError_ = q.error();
            return false;
        }
    }
    return true;
}

bool DataSet::sortedInSql() const
{
    const int s = sortIndex();
    return s >= 0 && !isCalculated(s);
}

bool DataSet::reload()
{
    stopReader();
    pages_.clear();
    keys_.clear();
    count_ = 0;
    allRows_.clear();
    clearPending();
    if (state_ != State::Closed) state_ = State::Browse;
    sql_.setFilter(filtered_ ? filter_ : SqlFilter());
    sql_.setSort(sortField_, sortOrder_);
    const bool ok = sql_.isKeyed() ? loadKeys() : loadAll();
    setCursor(0);
    emit layoutReset();
    return ok;
}

bool DataSet::readKeys(const QString &sql, QVector<qint64> &keys) const
{
    keys.clear();
    SqlStatement q(db_);
    if (!runQuery(q, sql)) return false;
    while (q.next()) keys.push_back(q.int64(0));
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        keys.clear();
        return false;
    }
    return true;
}

bool DataSet::loadKeys()
{
    const int s = sortIndex();
    if (s >= 0 && isCalculated(s)) {
        // Calculated values exist only in rows: every id now, then the sort.
        if (!readKeys(sql_.rowIds(false), keys_)) return false;
        return sortByCalculated(s);
    }
    if (!readKeys(sql_.rowIds(sortedInSql(), kFirstRowIds), keys_)) return false;
    if (keys_.size() < kFirstRowIds) return true;
    if (!countRows()) return false;
    if (count_ > keys_.size()) readRestBehind();
    return true;
}

bool DataSet::countRows()
{
    // A sort alone leaves the count as it was, unless this connection wrote since. A server
    // tells no such thing: there it is counted again.
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    Counted counted;
    counted.sql = sql_.count();
    counted.changes = h ? sqlite3_total_changes(h) : -1;
    QString error;
    if (!sql_.parameterValues(counted.sql, params_, {}, counted.values, error)) {
        lastError_ = error;
        keys_.clear();
        return false;
    }
    if (h && counted.sql == counted_.sql && counted.values == counted_.values &&
        counted.changes == counted_.changes) {
        count_ = counted_.rows;
        return true;
    }
    SqlStatement q(db_);
    if (!runQuery(q, counted.sql)) {
        keys_.clear();
        return false;
    }
    if (!q.next()) {
        lastError_ = q.error();
        keys_.clear();
        return false;
    }
    count_ = int(q.int64(0));
    counted.rows = count_;
    counted_ = counted;
    return true;
}

void DataSet::readRestBehind()
{
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    const char *file = h ? sqlite3_db_filename(h, "main") : nullptr;
    const QString sql = sql_.rowIds(sortedInSql());
    ParamValues values;
    QString error;
    // A database in memory has no file for a second connection, and inside a transaction
    // a second connection would not see this one's rows: the ids are read here and now.
    if ((!db_.isServer() && (!file || !*file)) || db_.inTransaction() ||
        !sql_.parameterValues(sql, params_, {}, values, error)) {
        QVector<qint64> all;
        if (readKeys(sql, all)) keys_ = std::move(all);
        count_ = keys_.size();
        return;
    }
    const int run = ++readerRun_;
    const auto done = [this, run] {
        // Taken over on the window's thread as soon as it is idle.
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run == readerRun_) ensureKeys();
            },
            Qt::QueuedConnection);
    };
    if (db_.isServer())
        reader_ = std::make_unique<RowIdReader>(db_.serverUrl(), sql, values, done);
    else
        reader_ = std::make_unique<RowIdReader>(QString::fromUtf8(file), sql, values, done);
}

void DataSet::ensureKeys() const
{
    if (!reader_) return;
    QVector<qint64> all;
    const bool read = reader_->wait(all);
    reader_.reset();
    const auto startsWithHeld = [this](const QVector<qint64> &ids) {
        return ids.size() >= keys_.size() && std::equal(keys_.cbegin(), keys_.cend(), ids.cbegin());
    };
    // The ids kept are always those of one statement, so one snapshot: the reader's when they
    // agree with what the grid was told (the count and the first ids, each taken in its own
    // snapshot on a server), otherwise this connection's own reading, and the grid is told.
    if (!read || all.size() != count_ || !startsWithHeld(all)) {
        // The other connection saw other rows (written since the count), put equal values
        // in another order or could not be opened: this connection's own reading decides.
        if (!readKeys(sql_.rowIds(sortedInSql()), all)) all = keys_;
    }
    const bool sameCount = all.size() == count_;
    const bool sameStart = startsWithHeld(all);
    keys_ = std::move(all);
    count_ = keys_.size();
    if (sameCount && sameStart) return;
    // The grid took the rows for what was counted: it is told once it is idle again.
    pages_.clear();
    auto *self = const_cast<DataSet *>(this);
    const int run = readerRun_;
    QMetaObject::invokeMethod(
        self,
        [self, run] {
            if (run != self->readerRun_ || !self->isOpen()) return;
            self->setCursor(self->cursor_);
            emit self->layoutReset();
        },
        Qt::QueuedConnection);
}

void DataSet::stopReader()
{
    reader_.reset();
    ++readerRun_;
}

bool DataSet::sortByCalculated(int field)
{
    // Calculated values exist only in rows: one pass over the rows in the statement's order
    // (the order of keys_), computing them in one reused row; only the sort value is kept.
    SqlStatement q(db_);
    if (!runQuery(q, sql_.rowsWithIds())) return false;
    QVector<QVariant> sortValues;
    sortValues.reserve(keys_.size());
    Row row(fields_.size());
    while (sortValues.size() < keys_.size() && q.next()) {
        for (int i = 0; i < storedFieldCount_; ++i) row[i] = q.value(i + 1);
        computeCalc(row);
        sortValues << row[field];
    }
    if (!q.error().isEmpty() || sortValues.size() != keys_.size()) {
        lastError_ =
            q.error().isEmpty() ? QStringLiteral("Строки изменились во время сортировки.") : q.error();
        return false;
    }
    QVector<int> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    const bool asc = sortOrder_ == Qt::AscendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return asc ? lessVariant(sortValues[a], sortValues[b]) : lessVariant(sortValues[b], sortValues[a]);
    });
    QVector<qint64> sorted(keys_.size());
    for (int i = 0; i < order.size(); ++i) sorted[i] = keys_[order[i]];
    keys_ = std::move(sorted);
    return true;
}

bool DataSet::loadAll()
{
    SqlStatement q(db_);
    if (!runQuery(q, sql_.whole(sortedInSql()))) return false;
    while (q.next()) {
        Row row(fields_.size());
        for (int i = 0; i < storedFieldCount_; ++i) row[i] = q.value(i);
        computeCalc(row);
        allRows_.push_back(std::move(row));
    }
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        allRows_.clear();
        return false;
    }
    const int s = sortIndex();
    if (s >= 0 && isCalculated(s)) {
        const bool asc = sortOrder_ == Qt::AscendingOrder;
        std::stable_sort(allRows_.begin(), allRows_.end(), [&](const Row &a, const Row &b) {
            return asc ? lessVariant(a[s], b[s]) : lessVariant(b[s], a[s]);
        });
    }
    return true;
}

void DataSet::computeCalc(Row &row) const
{
    if (!calcFn_ || calcNames_.isEmpty()) return;
    Row calc(calcNames_.size());
    calcFn_(*this, row, calc);
    for (int i = 0; i < calcNames_.size() && i < calc.size(); ++i) row[storedFieldCount_ + i] = calc[i];
}

bool DataSet::fetchRows(int from, int count, QVector<Row> &rows) const
{
    rows = QVector<Row>(count);
    if (count <= 0) return true;
    SqlStatement q(db_);
    if (!q.prepare(sql_.rowsByIds(count))) {
        lastError_ = q.error();
        return false;
    }
    QHash<qint64, int> where;
    where.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 key = keys_[from + i];
        q.bind(i + 1, key);
        where.insert(key, i);
    }
    while (q.next()) {
        const int at = where.value(q.int64(0), -1);
        if (at < 0) continue;
        Row &row = rows[at];
        row.resize(fields_.size());
        for (int i = 0; i < storedFieldCount_; ++i) row[i] = q.value(i + 1);
        computeCalc(row);
    }
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        return false;
    }
    // A row deleted behind our back reads as empty, never as another row's values.
    for (Row &row : rows)
        if (row.isEmpty()) row.resize(fields_.size());
    return true;
}

const DataSet::Row *DataSet::rowAt(int row) const
{
    if (!isOpen() || row < 0 || row >= recordCount()) return nullptr;
    if (!sql_.isKeyed()) return &allRows_[row];
    if (reader_) {
        // Past the ids held, the page waits for the rest.
        if (std::min(count_, (row / pages_.pageRows() + 1) * pages_.pageRows()) > keys_.size()) ensureKeys();
        if (row >= recordCount()) return nullptr;
    }
    return pages_.row(row, recordCount(),
        [this](int from, int count, QVector<Row> &rows) { return fetchRows(from, count, rows); });
}

bool DataSet::locateInRows(int field, const QVariant &value)
{
    for (int i = 0; i < recordCount(); ++i) {
        if (equalVariant(this->value(i, field), value)) {
            setCursor(i);
            return true;
        }
    }
    return false;
}

QVector<double> DataSet::columnAsDoubles(const QString &field) const
{
    return columnsAsDoubles({field}).value(0);
}

QVector<QVector<double>> DataSet::columnsAsDoubles(const QStringList &fields) const
{
    QVector<QVector<double>> out(fields.size());
    QVector<int> index;
    bool anyCalculated = false;
    for (const QString &f : fields) {
        index << fieldIndex(f);
        if (index.last() < 0 || !isOpen()) return QVector<QVector<double>>(fields.size());
        anyCalculated = anyCalculated || isCalculated(index.last());
    }
    ensureKeys();
    for (auto &column : out) column.reserve(recordCount());
    const int s = sortIndex();
    if (sql_.isKeyed() && !anyCalculated && !(s >= 0 && isCalculated(s))) {
        // The columns in the data set's own order, without fetching whole rows.
        SqlStatement q(db_);
        if (runQuery(q, sql_.columns(fields, s >= 0))) {
            QVector<qint64> order;
            order.reserve(recordCount());
            while (q.next()) {
                order << q.int64(0);
                for (int c = 0; c < fields.size(); ++c) out[c] << q.number(c + 1);
            }
            if (!q.error().isEmpty()) {
                lastError_ = q.error();
                return QVector<QVector<double>>(fields.size());
            }
            if (order == keys_) return out;
            // Rows appended or deleted since opening: follow the row ids held.
            QHash<qint64, int> at;
            at.reserve(order.size());
            for (int i = 0; i < order.size(); ++i) at.insert(order[i], i);
            QVector<QVector<double>> byKeys(fields.size());
            for (qint64 key : keys_) {
                const int i = at.value(key, -1);
                for (int c = 0; c < fields.size(); ++c) byKeys[c] << (i < 0 ? 0.0 : out[c][i]);
            }
            return byKeys;
        }
        for (auto &column : out) column.clear();
    }
    for (int row = 0; row < recordCount(); ++row)
        for (int c = 0; c < fields.size(); ++c) {
            bool ok = false;
            const double d = value(row, index[c]).toDouble(&ok);
            out[c] << (ok ? d : 0.0);
        }
    return out;
}
