#include "database/data_set.h"

#include "database/database_connection.h"
#include "database/journal_tables.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <numeric>

namespace {

const QString kFilterPrefix = QStringLiteral("__f");
const QString kLocateParam = QStringLiteral("__loc");
const QString kRowId = QStringLiteral("__rowid");

QString sqlError(const QSqlError &e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

// "select * from <table> <rest>": the form the journal statements take.
bool splitSimpleSelect(const QString &sql, QString &table, QString &rest)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(\"(?:[^\"]|\"\")+\"|[A-Za-z_][A-Za-z0-9_]*)"
                       "(\\s.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch()) return false;
    table = m.captured(1);
    rest = m.captured(2);
    return true;
}

// Named placeholders of a statement, each once, in order of appearance.
QStringList placeholders(const QString &sql)
{
    static const QRegularExpression re(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList names;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const QString n = it.next().captured(1);
        if (!names.contains(n)) names << n;
    }
    return names;
}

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

} // namespace

DataSet::DataSet(DatabaseConnection &db, QObject *parent) : QObject(parent), db_(db)
{
    connect(&db_, &DatabaseConnection::aboutToClose, this, &DataSet::onConnectionClosing);
}

DataSet::~DataSet() = default;

void DataSet::onConnectionClosing()
{
    close();
    prepared_.clear();
}

void DataSet::setStatement(const QString &sql)
{
    statement_ = sql;
    // Parameters the new text does not name are forgotten.
    const QStringList names = placeholders(sql);
    for (auto it = params_.begin(); it != params_.end();) {
        if (names.contains(it.key())) ++it;
        else it = params_.erase(it);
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
    return sortField_ + (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" ASC")
                                                          : QStringLiteral(" DESC"));
}

QString DataSet::filterWhere() const
{
    if (!filtered_ || filter_.isEmpty()) return QString();
    return QStringLiteral(" where ") + filter_.whereText(kFilterPrefix);
}

bool DataSet::bindNamed(QSqlQuery &q, const QString &sql, const QVariantMap &extra,
                        QString &error) const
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
        q.bindValue(QLatin1Char(':') + name, v);
    }
    return true;
}

QString DataSet::keyedInnerSql() const
{
    return QStringLiteral("select rowid as ") + kRowId + QStringLiteral(", * from ") + tableIdent_
           + statementRest_;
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

    QSqlQuery q(db_.database());
    q.setForwardOnly(true);
    const QString probe = keyed_ ? QStringLiteral("select * from ") + tableIdent_ + QStringLiteral(" limit 0")
                                 : QStringLiteral("select * from (") + statement_ + QStringLiteral(") limit 0");
    QString error;
    if (!q.prepare(probe) || !bindNamed(q, probe, {}, error) || !q.exec()) {
        lastError_ = error.isEmpty() ? sqlError(q.lastError()) : error;
        return false;
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) fields_ << rec.fieldName(i);
    q.finish();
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
    pending_.clear();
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
    QString sql = QStringLiteral("select ") + kRowId + QStringLiteral(" from (") + keyedInnerSql()
                  + QStringLiteral(")") + filterWhere();
    if (sqlSort)
        sql += QStringLiteral(" order by ") + quoteIdentifier(sortField_)
               + (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" asc") : QStringLiteral(" desc"));
    QSqlQuery q(db_.database());
    q.setForwardOnly(true);
    QString error;
    if (!q.prepare(sql) || !bindNamed(q, sql, {}, error) || !q.exec()) {
        lastError_ = error.isEmpty() ? sqlError(q.lastError()) : error;
        return false;
    }
    while (q.next()) keys_.push_back(q.value(0).toLongLong());
    if (q.lastError().isValid()) {
        lastError_ = sqlError(q.lastError());
        keys_.clear();
        return false;
    }
    q.finish();
    if (sortIndex >= 0 && isCalculated(sortIndex)) return sortByCalculated(sortIndex);
    return true;
}

bool DataSet::sortByCalculated(int field)
{
    // Calculated values exist only in rows: compute them page by page, keep only the key.
    QVector<QVariant> sortValues(keys_.size());
    for (int from = 0; from < keys_.size(); from += kPageRows) {
        QString error;
        const int count = std::min<int>(kPageRows, keys_.size() - from);
        const QVector<Row> rows = fetchRowsByKey(keys_, from, count, error);
        if (!error.isEmpty()) {
            lastError_ = error;
            return false;
        }
        for (int i = 0; i < count; ++i) sortValues[from + i] = rows[i].value(field);
    }
    QVector<int> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    const bool asc = sortOrder_ == Qt::AscendingOrder;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return asc ? lessVariant(sortValues[a], sortValues[b])
                   : lessVariant(sortValues[b], sortValues[a]);
    });
    QVector<qint64> sorted(keys_.size());
    for (int i = 0; i < order.size(); ++i) sorted[i] = keys_[order[i]];
    keys_ = std::move(sorted);
    return true;
}

bool DataSet::loadAll()
{
    QString sql = QStringLiteral("select * from (") + statement_ + QStringLiteral(")") + filterWhere();
    const int sortIndex = fieldIndex(sortField_);
    if (sortIndex >= 0 && !isCalculated(sortIndex))
        sql += QStringLiteral(" order by ") + quoteIdentifier(sortField_)
               + (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" asc") : QStringLiteral(" desc"));
    QSqlQuery q(db_.database());
    q.setForwardOnly(true);
    QString error;
    if (!q.prepare(sql) || !bindNamed(q, sql, {}, error) || !q.exec()) {
        lastError_ = error.isEmpty() ? sqlError(q.lastError()) : error;
        return false;
    }
    while (q.next()) {
        Row row(fields_.size());
        for (int i = 0; i < storedFieldCount_; ++i) row[i] = q.value(i);
        computeCalc(row);
        allRows_.push_back(std::move(row));
    }
    q.finish();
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
    pending_.clear();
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
    cursor_ = std::clamp(index, 0, std::max(0, n - 1));
    eof_ = bof_ = n == 0;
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
        if (pending_.isEmpty()) cancel();
        else if (!post()) return false;
    }
    return true;
}

void DataSet::computeCalc(Row &row) const
{
    if (!calcFn_ || calcNames_.isEmpty()) return;
    Row calc(calcNames_.size());
    calcFn_(*this, row, calc);
    for (int i = 0; i < calcNames_.size() && i < calc.size(); ++i)
        row[storedFieldCount_ + i] = calc[i];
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

QVector<DataSet::Row> DataSet::fetchRowsByKey(const QVector<qint64> &keys, int from, int count,
                                              QString &error) const
{
    QVector<Row> rows(count);
    if (count <= 0) return rows;
    QStringList marks;
    marks.reserve(count);
    for (int i = 0; i < count; ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("select rowid, * from ") + tableIdent_
                        + QStringLiteral(" where rowid in (") + marks.join(QLatin1Char(','))
                        + QLatin1Char(')');
    QSqlQuery q(db_.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        error = sqlError(q.lastError());
        return rows;
    }
    QHash<qint64, int> where;
    where.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 key = keys[from + i];
        q.addBindValue(key);
        where.insert(key, i);
    }
    if (!q.exec()) {
        error = sqlError(q.lastError());
        return rows;
    }
    while (q.next()) {
        const int at = where.value(q.value(0).toLongLong(), -1);
        if (at < 0) continue;
        Row &row = rows[at];
        row.resize(fields_.size());
        for (int i = 0; i < storedFieldCount_; ++i) row[i] = q.value(i + 1);
        computeCalc(row);
    }
    q.finish();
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
        if (pending_.contains(f)) return pending_.value(f);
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
    pending_.clear();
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
    if (state_ == State::Insert) cancel();
    pending_.clear();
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
    pending_.insert(f, value);
    return true;
}

QSqlQuery *DataSet::preparedStatement(const QString &sql)
{
    if (preparedGeneration_ != db_.generation()) {
        prepared_.clear();
        preparedGeneration_ = db_.generation();
    }
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        QSqlQuery q(db_.database());
        if (!q.prepare(sql)) {
            lastError_ = sqlError(q.lastError());
            return nullptr;
        }
        it = prepared_.insert(sql, q);
    }
    return &it.value();
}

bool DataSet::post()
{
    if (state_ != State::Insert && state_ != State::Edit) return true;
    QList<int> fields = pending_.keys();
    std::sort(fields.begin(), fields.end());
    QString sql;
    QStringList names;
    for (int f : fields) names << quoteIdentifier(fields_[f]);
    if (state_ == State::Insert) {
        if (fields.isEmpty())
            sql = QStringLiteral("insert into ") + tableIdent_ + QStringLiteral(" default values");
        else
            sql = QStringLiteral("insert into ") + tableIdent_ + QStringLiteral(" (")
                  + names.join(QLatin1Char(',')) + QStringLiteral(") values (")
                  + QStringList(QVector<QString>(names.size(), QStringLiteral("?"))).join(QLatin1Char(','))
                  + QLatin1Char(')');
    } else {
        if (fields.isEmpty()) {
            state_ = State::Browse;
            return true;
        }
        sql = QStringLiteral("update ") + tableIdent_ + QStringLiteral(" set ")
              + names.join(QStringLiteral("=?,")) + QStringLiteral("=? where rowid=?");
    }
    QSqlQuery *q = preparedStatement(sql);
    if (!q) return false;
    for (int f : fields) q->addBindValue(pending_.value(f));
    if (state_ == State::Edit) q->addBindValue(keys_.value(cursor_));
    const bool ok = q->exec();
    const QVariant newId = ok && state_ == State::Insert ? q->lastInsertId() : QVariant();
    if (!ok) lastError_ = sqlError(q->lastError());
    q->finish();
    if (!ok) return false;

    if (state_ == State::Insert) {
        keys_.push_back(newId.toLongLong());
        const int row = keys_.size() - 1;
        dropPagesFrom(row);
        state_ = State::Browse;
        pending_.clear();
        setCursor(row);
        emit rowsInserted(row, row);
    } else {
        dropPagesFrom(cursor_);
        pages_.remove(cursor_ / kPageRows);
        state_ = State::Browse;
        pending_.clear();
        emit rowsChanged(cursor_, cursor_);
    }
    return true;
}

void DataSet::cancel()
{
    pending_.clear();
    if (state_ == State::Insert || state_ == State::Edit) state_ = State::Browse;
}

bool DataSet::deleteRecord()
{
    if (!isOpen() || recordCount() == 0 || !keyed_) {
        lastError_ = QStringLiteral("Нет текущей записи.");
        return false;
    }
    cancel();
    QSqlQuery *q = preparedStatement(QStringLiteral("delete from ") + tableIdent_
                                     + QStringLiteral(" where rowid=?"));
    if (!q) return false;
    q->addBindValue(keys_.value(cursor_));
    const bool ok = q->exec();
    if (!ok) lastError_ = sqlError(q->lastError());
    q->finish();
    if (!ok) return false;
    const int row = cursor_;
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
    const QString sql = QStringLiteral("select ") + kRowId + QStringLiteral(" from (") + keyedInnerSql()
                        + QStringLiteral(")") + where + (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and "))
                        + quoteIdentifier(field) + QStringLiteral("=:") + kLocateParam;
    QSqlQuery q(db_.database());
    q.setForwardOnly(true);
    QString error;
    if (!q.prepare(sql) || !bindNamed(q, sql, {{kLocateParam, value}}, error) || !q.exec()) {
        lastError_ = error.isEmpty() ? sqlError(q.lastError()) : error;
        return false;
    }
    QSet<qint64> found;
    while (q.next()) found.insert(q.value(0).toLongLong());
    q.finish();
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
    QVector<double> out;
    const int f = fieldIndex(field);
    if (!isOpen() || f < 0) return out;
    out.reserve(recordCount());
    const int sortIndex = fieldIndex(sortField_);
    const bool sqlOrder = keyed_ && !isCalculated(f) && !(sortIndex >= 0 && isCalculated(sortIndex));
    if (sqlOrder) {
        // One column in the data set's own order, without fetching whole rows.
        QString sql = QStringLiteral("select ") + quoteIdentifier(field) + QStringLiteral(", ") + kRowId
                      + QStringLiteral(" from (") + keyedInnerSql() + QStringLiteral(")") + filterWhere();
        if (sortIndex >= 0)
            sql += QStringLiteral(" order by ") + quoteIdentifier(sortField_)
                   + (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" asc") : QStringLiteral(" desc"));
        QSqlQuery q(db_.database());
        q.setForwardOnly(true);
        QString error;
        if (q.prepare(sql) && bindNamed(q, sql, {}, error) && q.exec()) {
            QHash<qint64, double> byKey;
            bool sameOrder = true;
            int i = 0;
            while (q.next()) {
                bool ok = false;
                const double d = q.value(0).toDouble(&ok);
                const qint64 key = q.value(1).toLongLong();
                if (sameOrder && (i >= keys_.size() || keys_[i] != key)) sameOrder = false;
                out.push_back(ok ? d : 0.0);
                byKey.insert(key, ok ? d : 0.0);
                ++i;
            }
            q.finish();
            if (sameOrder && out.size() == keys_.size()) return out;
            // Rows appended since opening: follow the key order.
            out.clear();
            for (qint64 key : keys_) out.push_back(byKey.value(key, 0.0));
            return out;
        }
        lastError_ = error.isEmpty() ? sqlError(q.lastError()) : error;
        out.clear();
    }
    for (int i = 0; i < recordCount(); ++i) {
        bool ok = false;
        const double d = value(i, f).toDouble(&ok);
        out.push_back(ok ? d : 0.0);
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
