// DataSet: appending, editing and deleting records of a keyed statement. Writes go through
// prepared statements kept per set of fields written, as downloads store rows one by one.
#include "database/data_set.h"

#include "database/database_connection.h"

// Brings the data set back to Browse before moving or starting another change: a closed data set
// fails; an Insert or Edit with no field set is dropped, one with values is posted, and a failed
// post keeps the state and its lastError_.
bool DataSet::checkBrowse()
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

bool DataSet::append()
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("Набор данных закрыт.");
        return false;
    }
    if (!sql_.isKeyed()) {
        lastError_ = QStringLiteral("Набор данных только для чтения.");
        return false;
    }
    // Values pending from an earlier edit are stored first; the new record exists only as pending
    // values until post.
    if (!checkBrowse()) return false;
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
    if (!sql_.isKeyed()) {
        lastError_ = QStringLiteral("Набор данных только для чтения.");
        return false;
    }
    // A second edit call keeps the values already set rather than clearing them.
    if (state_ == State::Edit) return true;
    if (!checkBrowse()) return false;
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
    // Calculated fields have no column to write, so they are refused like unknown names.
    if (f < 0 || isCalculated(f)) {
        lastError_ = QStringLiteral("Нет поля \"%1\".").arg(name);
        return false;
    }
    // pendingCount_ counts distinct fields: setting A, then A again, then B gives 2.
    if (!pendingSet_[f]) {
        pendingSet_[f] = 1;
        ++pendingCount_;
    }
    pendingValues_[f] = value;
    return true;
}

void DataSet::clearPending()
{
    // Resizing first matches the vectors to the current field list; new slots start unset.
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

// Gets the prepared statement kept in writes_ under key, with sql giving its text, and runs it
// with the values bound in order; the statement is returned so an insert can read its row id.
SqliteStatement *DataSet::runWrite(
    const QByteArray &key, const std::function<QString()> &sql, const QVector<QVariant> &values)
{
    QString error;
    SqliteStatement *w = writes_.get(db_, key, sql, error);
    if (!w) {
        lastError_ = error;
        return nullptr;
    }
    if (w->run(values)) return w;
    lastError_ = w->error();
    return nullptr;
}

bool DataSet::post()
{
    if (state_ != State::Insert && state_ != State::Edit) return true;
    if (state_ == State::Edit && pendingCount_ == 0) {
        state_ = State::Browse;
        return true;
    }
    const bool inserting = state_ == State::Insert;
    // Every row id must be held: an insert puts its row at keys_.size(), and an update needs the
    // id at cursor_.
    ensureKeys();
    // One prepared statement per kind and set of fields written.
    QByteArray key(pendingSet_.constData(), pendingSet_.size());
    key.prepend(inserting ? 'i' : 'u');
    QVector<QVariant> values;
    values.reserve(pendingCount_ + 1);
    for (int f = 0; f < pendingSet_.size(); ++f)
        if (pendingSet_[f]) values << pendingValues_[f];
    // An update binds the set values in field order, then the current row's id last.
    if (!inserting) values << keys_.value(cursor_);
    const auto sql = [&] {
        QStringList names;
        for (int f = 0; f < pendingSet_.size(); ++f)
            if (pendingSet_[f]) names << fields_[f];
        return inserting ? sql_.insert(names) : sql_.update(names);
    };
    SqliteStatement *w = runWrite(key, sql, values);
    if (!w) return false;

    if (inserting) {
        // The new row goes after all held ids, whatever the sort; pages from there on are dropped
        // and fetched again.
        const int row = keys_.size();
        emit rowsAboutToBeInserted(row, row);
        keys_.push_back(w->lastInsertRowId());
        pages_.dropFrom(row);
        state_ = State::Browse;
        clearPending();
        setCursor(row);
        emit rowsInserted(row, row);
    } else {
        // Only the page holding the edited row is dropped, so its new values are fetched when next
        // asked for.
        pages_.dropPageOf(cursor_);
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
    if (!isOpen() || recordCount() == 0 || !sql_.isKeyed()) {
        lastError_ = QStringLiteral("Нет текущей записи.");
        return false;
    }
    cancel();
    ensureKeys();
    // If the delete fails, nothing is removed from the held ids.
    if (!runWrite("d", [&] { return sql_.deleteRow(); }, {keys_.value(cursor_)})) return false;
    const int row = cursor_;
    emit rowsAboutToBeRemoved(row, row);
    keys_.remove(row);
    pages_.dropFrom(row);
    // The cursor keeps the same index, which now holds the row that followed the deleted one.
    setCursor(row);
    emit rowsRemoved(row, row);
    return true;
}
