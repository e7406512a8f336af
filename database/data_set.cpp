#include "database/data_set.h"

#include "database/database_connection.h"
#include "database/journal_tables.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>

namespace {

const QString kFilterPrefix = QStringLiteral("__f");
const QString kLocateParam = QStringLiteral("__loc");
const QString kRowId = QStringLiteral("__rowid");

// "select * from <table> [where ...] [order by ...]": the form the journal statements take;
// joins and anything else are read whole.
bool splitSimpleSelect(const QString &sql, QString &table, QString &rest)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_]*)"
                       "(\\s+(?:where|order)\\b.*)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch()) return false;
    table = m.captured(1);
    rest = m.captured(2);
    return true;
}

// Named placeholders of a statement, each once, in order of appearance (not inside quoted
// texts or names).
QStringList placeholders(const QString &sql)
{
    static const QRegularExpression quoted(QStringLiteral("'(?:[^']|'')*'|\"(?:[^\"]|\"\")*\""));
    static const QRegularExpression re(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QString bare = sql;
    bare.replace(quoted, QStringLiteral("''"));
    QStringList names;
    auto it = re.globalMatch(bare);
    while (it.hasNext()) {
        const QString n = it.next().captured(1);
        if (!names.contains(n)) names << n;
    }
    return names;
}

int bindValue(sqlite3_stmt *s, int i, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return sqlite3_bind_null(s, i);
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(s, i, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, i, v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    default: {
        const QString t = v.toString();
        return sqlite3_bind_text16(s, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

}  // namespace

// One statement straight on SQLite: the reading paths fetch 100 000 rows at a time, where
// a QVariant per cell through Qt SQL costs more than SQLite itself.
class RawQuery
{
public:
    explicit RawQuery(void *handle) : h_(static_cast<sqlite3 *>(handle)) { }
    ~RawQuery() { sqlite3_finalize(stmt_); }
    RawQuery(const RawQuery &) = delete;
    RawQuery &operator=(const RawQuery &) = delete;

    bool prepare(const QString &sql)
    {
        if (!h_) {
            error_ = QStringLiteral("База данных не открыта.");
            return false;
        }
        if (sqlite3_prepare16_v2(h_, sql.utf16(), int(sql.size() * 2), &stmt_, nullptr) != SQLITE_OK) {
            error_ = QString::fromUtf8(sqlite3_errmsg(h_));
            return false;
        }
        return true;
    }
    bool bind(int index, const QVariant &v)
    {
        if (bindValue(stmt_, index, v) == SQLITE_OK) return true;
        error_ = QString::fromUtf8(sqlite3_errmsg(h_));
        return false;
    }
    bool bind(const QString &name, const QVariant &v)
    {
        const int index = sqlite3_bind_parameter_index(stmt_, (QLatin1Char(':') + name).toUtf8().constData());
        return index > 0 && bind(index, v);
    }
    bool next()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) error_ = QString::fromUtf8(sqlite3_errmsg(h_));
        return false;
    }
    int columnCount() const { return sqlite3_column_count(stmt_); }
    QString columnName(int i) const
    {
        return QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(stmt_, i)));
    }
    qint64 int64(int i) const { return sqlite3_column_int64(stmt_, i); }
    QVariant value(int i) const
    {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_TEXT: {
            const auto *text = static_cast<const QChar *>(sqlite3_column_text16(stmt_, i));
            return QVariant(QString(text, sqlite3_column_bytes16(stmt_, i) / 2));
        }
        case SQLITE_BLOB: {
            const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, i));
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, i)));
        }
        default:
            return QVariant();
        }
    }
    // Numbers as they are, a text that reads as a number, otherwise (and null) 0.
    double number(int i) const
    {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, i);
        case SQLITE_TEXT:
            return value(i).toString().toDouble();
        default:
            return 0.0;
        }
    }
    QString error() const { return error_; }

private:
    sqlite3 *h_;
    sqlite3_stmt *stmt_ = nullptr;
    QString error_;
};

namespace {

bool lessVariant(const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn) return an && !bn;  // nulls first, as SQLite sorts them
    const int ta = a.typeId(), tb = b.typeId();
    const bool aText = ta == QMetaType::QString, bText = tb == QMetaType::QString;
    if (!aText && !bText) return a.toDouble() < b.toDouble();
    if (aText != bText) return !aText;  // numbers before texts
    return a.toString() < b.toString();
}

}  // namespace

DataSet::DataSet(DatabaseConnection &db, QObject *parent) : QObject(parent), db_(db)
{
    connect(&db_, &DatabaseConnection::aboutToClose, this, &DataSet::onConnectionClosing);
}

DataSet::~DataSet() = default;

void DataSet::onConnectionClosing()
{
    close();
    writes_.clear();  // finalized before the connection goes
}

void DataSet::setStatement(const QString &sql)
{
    statement_ = sql;
    // Parameters the new text does not name are forgotten.
    const QStringList names = placeholders(sql);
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
    return !isOpen() || !filtered_ || reload();
}

bool DataSet::setFiltered(bool on)
{
    if (filtered_ == on) return true;
    filtered_ = on;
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

QString DataSet::filterWhere() const
{
    if (!filtered_ || filter_.isEmpty()) return QString();
    return QStringLiteral(" where ") + filter_.whereText(kFilterPrefix);
}

bool DataSet::bindNamed(RawQuery &q, const QString &sql, const QVariantMap &extra, QString &error) const
{
    const QVariantList filterValues = filter_.values();
    for (const QString &name : placeholders(sql)) {
        QVariant v;
        if (name.startsWith(kFilterPrefix)) {
            v = filterValues.value(name.mid(kFilterPrefix.size()).toInt());
        } else if (extra.contains(name)) {
            v = extra.value(name);
        } else if (params_.contains(name)) {
            v = params_.value(name);
        } else {
            error = QStringLiteral("Не задано значение параметра %1.").arg(name);
            return false;
        }
        if (!q.bind(name, v)) {
            error = q.error();
            return false;
        }
    }
    return true;
}

bool DataSet::runQuery(RawQuery &q, const QString &sql, const QVariantMap &extra) const
{
    QString error;
    if (q.prepare(sql) && bindNamed(q, sql, extra, error)) return true;
    lastError_ = error.isEmpty() ? q.error() : error;
    return false;
}

QString DataSet::orderBySort() const
{
    if (sortField_.isEmpty()) return QString();
    return QStringLiteral(" order by ") + quoteIdentifier(sortField_) +
        (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" asc") : QStringLiteral(" desc"));
}

QString DataSet::keyedSelect(const QString &columns, bool withSqlSort) const
{
    const QString where = filterWhere();
    if (where.isEmpty() && !withSqlSort)  // the statement as it is, the columns asked for
        return QStringLiteral("select ") + columns + QStringLiteral(" from ") + tableIdent_ + statementRest_;
    return QStringLiteral("select ") + columns + QStringLiteral(" from (") + keyedInnerSql() +
        QStringLiteral(")") + where + (withSqlSort ? orderBySort() : QString());
}

QString DataSet::keyedInnerSql() const
{
    return QStringLiteral("select rowid as ") + kRowId + QStringLiteral(", * from ") + tableIdent_ +
        statementRest_;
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
    keyed_ = splitSimpleSelect(statement_, tableIdent_, statementRest_);
    fields_.clear();
    fieldIndex_.clear();

    RawQuery q(db_.nativeHandle());
    const QString probe = keyed_
        ? QStringLiteral("select * from ") + tableIdent_ + QStringLiteral(" limit 0")
        : QStringLiteral("select * from (") + statement_ + QStringLiteral(") limit 0");
    if (!runQuery(q, probe)) return false;
    q.next();
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        return false;
    }
    for (int i = 0; i < q.columnCount(); ++i) fields_ << q.columnName(i);
    storedFieldCount_ = fields_.size();
    fields_ << calcNames_;
    for (int i = 0; i < fields_.size(); ++i)
        if (!fieldIndex_.contains(fields_[i])) fieldIndex_.insert(fields_[i], i);

    sortField_.clear();
    state_ = State::Browse;
    if (!reload()) {
        state_ = State::Closed;
        return false;
    }
    return true;
}

bool DataSet::reload()
{
    dropPages();
    keys_.clear();
    allRows_.clear();
    clearPending();
    if (state_ != State::Closed) state_ = State::Browse;
    const bool ok = keyed_ ? loadKeys() : loadAll();
    setCursor(0);
    emit layoutReset();
    return ok;
}

bool DataSet::loadKeys()
{
    const int sortIndex = fieldIndex(sortField_);
    const bool sqlSort = sortIndex >= 0 && !isCalculated(sortIndex);
    const bool plain = filterWhere().isEmpty() && !sqlSort;
    RawQuery q(db_.nativeHandle());
    if (!runQuery(q, keyedSelect(plain ? QStringLiteral("rowid") : kRowId, sqlSort))) return false;
    while (q.next()) keys_.push_back(q.int64(0));
    if (!q.error().isEmpty()) {
        lastError_ = q.error();
        keys_.clear();
        return false;
    }
    if (sortIndex >= 0 && isCalculated(sortIndex)) return sortByCalculated(sortIndex);
    return true;
}

bool DataSet::sortByCalculated(int field)
{
    // Calculated values exist only in rows: one pass over the rows in the statement's order
    // (the order of keys_), computing them in one reused row; only the sort value is kept.
    const bool plain = filterWhere().isEmpty();
    RawQuery q(db_.nativeHandle());
    if (!runQuery(q, keyedSelect(plain ? QStringLiteral("rowid, *") : QStringLiteral("*"), false)))
        return false;
    QVector<QVariant> sortValues;
    sortValues.reserve(keys_.size());
    Row row(fields_.size());
    while (q.next() && sortValues.size() < keys_.size()) {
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
    const int sortIndex = fieldIndex(sortField_);
    QString sql = QStringLiteral("select * from (") + statement_ + QStringLiteral(")") + filterWhere();
    if (sortIndex >= 0 && !isCalculated(sortIndex)) sql += orderBySort();
    RawQuery q(db_.nativeHandle());
    if (!runQuery(q, sql)) return false;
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
    if (sortIndex >= 0 && isCalculated(sortIndex)) {
        const bool asc = sortOrder_ == Qt::AscendingOrder;
        std::stable_sort(allRows_.begin(), allRows_.end(), [&](const Row &a, const Row &b) {
            return asc ? lessVariant(a[sortIndex], b[sortIndex]) : lessVariant(b[sortIndex], a[sortIndex]);
        });
    }
    return true;
}

void DataSet::close()
{
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    keys_.clear();
    allRows_.clear();
    dropPages();
    clearPending();
    sortField_.clear();
    cursor_ = 0;
    eof_ = bof_ = true;
    emit layoutReset();
}

int DataSet::recordCount() const
{
    if (!isOpen()) return 0;
    return keyed_ ? keys_.size() : allRows_.size();
}

void DataSet::setCursor(int index)
{
    const int n = recordCount();
    const int before = cursor_;
    cursor_ = std::clamp(index, 0, std::max(0, n - 1));
    eof_ = bof_ = n == 0;
    if (cursor_ != before && n > 0) emit currentRowChanged(cursor_);
}

bool DataSet::first()
{
    if (!checkBrowse("first")) return false;
    setCursor(0);
    return recordCount() > 0;
}

bool DataSet::last()
{
    if (!checkBrowse("last")) return false;
    setCursor(recordCount() - 1);
    return recordCount() > 0;
}

bool DataSet::next()
{
    if (!checkBrowse("next")) return false;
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
    if (!checkBrowse("prior")) return false;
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
    if (!checkBrowse("recno")) return false;
    if (recNo < 1 || recNo > recordCount()) {
        lastError_ = QStringLiteral("Нет записи с номером %1.").arg(recNo);
        return false;
    }
    setCursor(recNo - 1);
    return true;
}

bool DataSet::checkBrowse(const char *)
{
    if (state_ == State::Closed) {
        lastError_ = QStringLiteral("Набор данных закрыт.");
        return false;
    }
    // Moving away from a changed record stores it, as the grids expect.
    if (state_ != State::Browse) {
        if (pendingCount_ == 0)
            cancel();
        else if (!post())
            return false;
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

void DataSet::dropPages()
{
    pages_.clear();
    pageLru_.clear();
}

void DataSet::dropPagesFrom(int row)
{
    const int firstPage = row / kPageRows;
    for (auto it = pages_.begin(); it != pages_.end();) {
        if (it.key() >= firstPage) {
            pageLru_.remove(it.key());
            it = pages_.erase(it);
        } else {
            ++it;
        }
    }
}

QVector<DataSet::Row> DataSet::fetchRowsByKey(
    const QVector<qint64> &keys, int from, int count, QString &error) const
{
    QVector<Row> rows(count);
    if (count <= 0) return rows;
    const QString sql = QStringLiteral("select rowid, * from ") + tableIdent_ +
        QStringLiteral(" where rowid in (") + QString(QStringLiteral("?,")).repeated(count).chopped(1) +
        QLatin1Char(')');
    RawQuery q(db_.nativeHandle());
    if (!q.prepare(sql)) {
        error = q.error();
        return rows;
    }
    QHash<qint64, int> where;
    where.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 key = keys[from + i];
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
    if (!q.error().isEmpty()) error = q.error();
    // A row deleted behind our back reads as empty, never as another row's values.
    for (Row &row : rows)
        if (row.isEmpty()) row.resize(fields_.size());
    return rows;
}

bool DataSet::fetchPage(int page) const
{
    const int from = page * kPageRows;
    const int count = std::min<int>(kPageRows, keys_.size() - from);
    if (count <= 0) return false;
    QString error;
    Page p;
    p.rows = fetchRowsByKey(keys_, from, count, error);
    if (!error.isEmpty()) {
        lastError_ = error;
        return false;
    }
    while (int(pages_.size()) >= kCachedPages && !pageLru_.empty()) {
        pages_.remove(pageLru_.back());
        pageLru_.pop_back();
    }
    pages_.insert(page, std::move(p));
    pageLru_.push_front(page);
    return true;
}

const DataSet::Row *DataSet::rowAt(int row) const
{
    if (!isOpen() || row < 0 || row >= recordCount()) return nullptr;
    if (!keyed_) return &allRows_[row];
    const int page = row / kPageRows;
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        if (!fetchPage(page)) return nullptr;
        it = pages_.find(page);
    } else if (pageLru_.front() != page) {
        pageLru_.remove(page);
        pageLru_.push_front(page);
    }
    return &it->rows[row - page * kPageRows];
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
    if (v.typeId() == QMetaType::Double) return QLocale().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

QString DataSet::fieldString(const QString &name) const
{
    return fieldValue(name).toString();
}

bool DataSet::append()
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("Набор данных закрыт.");
        return false;
    }
    if (!keyed_) {
        lastError_ = QStringLiteral("Набор данных только для чтения.");
        return false;
    }
    if (!checkBrowse("append")) return false;
    clearPending();
    state_ = State::Insert;
    return true;
}

bool DataSet::edit()
{
    if (!isOpen() || recordCount() == 0) {
        lastError_ = QStringLiteral("Нет текущей записи.");
        return false;
    }
    if (!keyed_) {
        lastError_ = QStringLiteral("Набор данных только для чтения.");
        return false;
    }
    if (state_ == State::Edit) return true;
    if (!checkBrowse("edit")) return false;
    clearPending();
    state_ = State::Edit;
    return true;
}

bool DataSet::setFieldValue(const QString &name, const QVariant &value)
{
    if (state_ != State::Insert && state_ != State::Edit) {
        lastError_ = QStringLiteral("Запись не в режиме изменения.");
        return false;
    }
    const int f = fieldIndex(name);
    if (f < 0 || isCalculated(f)) {
        lastError_ = QStringLiteral("Нет поля \"%1\".").arg(name);
        return false;
    }
    if (!pendingSet_[f]) {
        pendingSet_[f] = 1;
        ++pendingCount_;
    }
    pendingValues_[f] = value;
    return true;
}

void DataSet::clearPending()
{
    pendingValues_.resize(fields_.size());
    pendingSet_.resize(fields_.size());
    if (pendingCount_ > 0) {
        for (int i = 0; i < pendingSet_.size(); ++i) {
            if (!pendingSet_[i]) continue;
            pendingSet_[i] = 0;
            pendingValues_[i] = QVariant();
        }
    }
    pendingCount_ = 0;
}

// Writes go straight to SQLite: Qt's binding costs more than the write itself, and the
// journal downloads store rows one by one.
struct DataSet::WriteStatement {
    sqlite3_stmt *stmt = nullptr;
    ~WriteStatement() { sqlite3_finalize(stmt); }
};

DataSet::WriteStatement *DataSet::writeStatement(const QByteArray &key, const std::function<QString()> &sql)
{
    if (writesGeneration_ != db_.generation()) {
        writes_.clear();
        writesGeneration_ = db_.generation();
    }
    auto it = writes_.find(key);
    if (it != writes_.end()) return it->get();
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    if (!h) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return nullptr;
    }
    auto w = std::make_shared<WriteStatement>();
    const QString text = sql();
    if (sqlite3_prepare16_v2(h, text.utf16(), int(text.size() * 2), &w->stmt, nullptr) != SQLITE_OK) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(h));
        return nullptr;
    }
    return writes_.insert(key, w)->get();
}

bool DataSet::runWrite(WriteStatement *w, const QVector<QVariant> &values)
{
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    bool ok = true;
    for (int i = 0; i < values.size() && ok; ++i) ok = bindValue(w->stmt, i + 1, values[i]) == SQLITE_OK;
    if (ok) ok = sqlite3_step(w->stmt) == SQLITE_DONE;
    if (!ok) lastError_ = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_reset(w->stmt);
    sqlite3_clear_bindings(w->stmt);
    return ok;
}

bool DataSet::post()
{
    if (state_ != State::Insert && state_ != State::Edit) return true;
    if (state_ == State::Edit && pendingCount_ == 0) {
        state_ = State::Browse;
        return true;
    }
    const bool inserting = state_ == State::Insert;
    QByteArray key(pendingSet_.constData(), pendingSet_.size());
    key.prepend(inserting ? 'i' : 'u');
    QVector<QVariant> values;
    values.reserve(pendingCount_ + 1);
    for (int f = 0; f < pendingSet_.size(); ++f)
        if (pendingSet_[f]) values << pendingValues_[f];
    WriteStatement *w = writeStatement(key, [&] {
        QStringList names;
        for (int f = 0; f < pendingSet_.size(); ++f)
            if (pendingSet_[f]) names << quoteIdentifier(fields_[f]);
        if (inserting && names.isEmpty())
            return QStringLiteral("insert into ") + tableIdent_ + QStringLiteral(" default values");
        if (inserting)
            return QStringLiteral("insert into ") + tableIdent_ + QStringLiteral(" (") +
                names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                QString(QStringLiteral("?,")).repeated(names.size()).chopped(1) + QLatin1Char(')');
        return QStringLiteral("update ") + tableIdent_ + QStringLiteral(" set ") +
            names.join(QStringLiteral("=?,")) + QStringLiteral("=? where rowid=?");
    });
    if (!w) return false;
    if (!inserting) values << keys_.value(cursor_);
    if (!runWrite(w, values)) return false;

    if (inserting) {
        const int row = keys_.size();
        emit rowsAboutToBeInserted(row, row);
        keys_.push_back(sqlite3_last_insert_rowid(static_cast<sqlite3 *>(db_.nativeHandle())));
        dropPagesFrom(row);
        state_ = State::Browse;
        clearPending();
        setCursor(row);
        emit rowsInserted(row, row);
    } else {
        pageLru_.remove(cursor_ / kPageRows);
        pages_.remove(cursor_ / kPageRows);
        state_ = State::Browse;
        clearPending();
        emit rowsChanged(cursor_, cursor_);
    }
    return true;
}

void DataSet::cancel()
{
    clearPending();
    if (state_ == State::Insert || state_ == State::Edit) state_ = State::Browse;
}

bool DataSet::deleteRecord()
{
    if (!isOpen() || recordCount() == 0 || !keyed_) {
        lastError_ = QStringLiteral("Нет текущей записи.");
        return false;
    }
    cancel();
    WriteStatement *w = writeStatement(
        "d", [&] { return QStringLiteral("delete from ") + tableIdent_ + QStringLiteral(" where rowid=?"); });
    if (!w || !runWrite(w, {keys_.value(cursor_)})) return false;
    const int row = cursor_;
    emit rowsAboutToBeRemoved(row, row);
    keys_.remove(row);
    dropPagesFrom(row);
    setCursor(row);
    emit rowsRemoved(row, row);
    return true;
}

bool DataSet::locate(const QString &field, const QVariant &value)
{
    if (!checkBrowse("locate")) return false;
    const int f = fieldIndex(field);
    if (f < 0) {
        lastError_ = QStringLiteral("Нет поля \"%1\".").arg(field);
        return false;
    }
    if (!keyed_ || isCalculated(f)) {
        for (int i = 0; i < recordCount(); ++i) {
            const QVariant v = this->value(i, f);
            if (!v.isNull() && (v == value || (!lessVariant(v, value) && !lessVariant(value, v)))) {
                setCursor(i);
                return true;
            }
        }
        return false;
    }
    const QString where = filterWhere();
    const QString sql = QStringLiteral("select ") + kRowId + QStringLiteral(" from (") + keyedInnerSql() +
        QStringLiteral(")") + where +
        (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) + quoteIdentifier(field) +
        QStringLiteral("=:") + kLocateParam;
    RawQuery q(db_.nativeHandle());
    if (!runQuery(q, sql, {{kLocateParam, value}})) return false;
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
    for (auto &column : out) column.reserve(recordCount());
    const int sortIndex = fieldIndex(sortField_);
    const bool sqlOrder = keyed_ && !anyCalculated && !(sortIndex >= 0 && isCalculated(sortIndex));
    if (sqlOrder) {
        // The columns in the data set's own order, without fetching whole rows.
        QStringList cols;
        for (const QString &f : fields) cols << quoteIdentifier(f);
        const bool plain = filterWhere().isEmpty() && sortIndex < 0;
        const QString sql = keyedSelect((plain ? QStringLiteral("rowid") : kRowId) + QStringLiteral(", ") +
                cols.join(QStringLiteral(", ")),
            sortIndex >= 0);
        RawQuery q(db_.nativeHandle());
        if (runQuery(q, sql)) {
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

int DataSet::cachedRowCount() const
{
    if (!keyed_) return allRows_.size();
    int n = 0;
    for (const Page &p : pages_) n += p.rows.size();
    return n;
}
