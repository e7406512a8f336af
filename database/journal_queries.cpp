/*
 * Owns one DataSet per journal, indexed by the journal's value minus one. It also holds the
 * current device's table names, which give each data set its default statement. The attach, detach
 * and reset calls only emit signals for the views.
 */
#include "database/journal_queries.h"

#include "database/database_connection.h"

JournalQueries::JournalQueries(DatabaseConnection &db, QObject *parent) : QObject(parent)
{
    for (auto &q : queries_) q = std::make_unique<DataSet>(db);
}

JournalQueries::~JournalQueries() = default;

DataSet &JournalQueries::query(Journal journal)
{
    return *queries_[size_t(int(journal) - 1)];
}

QString JournalQueries::defaultStatement(Journal journal) const
{
    // The statement is empty while the names are empty, so reopen then returns false without
    // opening anything.
    return names_.isEmpty() ? QString() : defaultSelectStatement(journal, names_.name(journal));
}

void JournalQueries::setTables(const DeviceTableNames &names)
{
    names_ = names;
    for (Journal j : kAllJournals) resetToAll(j);
    // reopen resets the oscillogram query again before opening it; its result is not checked here.
    reopen(Journal::Oscillograms);
}

void JournalQueries::detach()
{
    emit detached();
}

void JournalQueries::detach(Journal journal)
{
    emit journalDetached(journal);
}

void JournalQueries::attach(Journal journal)
{
    emit journalAttached(journal);
}

void JournalQueries::resetToAll(Journal journal)
{
    DataSet &q = query(journal);
    q.close();
    q.setFiltered(false);
    q.setFilter(SqlFilter());
    q.clearStatement();
    q.setStatement(defaultStatement(journal));
}

bool JournalQueries::reopen(Journal journal)
{
    resetToAll(journal);
    return !query(journal).statement().isEmpty() && query(journal).open();
}

void JournalQueries::resetFilters()
{
    emit filtersReset();
}

void JournalQueries::closeAll()
{
    for (auto &q : queries_) q->close();
}

void JournalQueries::connectionReset()
{
    closeAll();
    emit reset();
}
