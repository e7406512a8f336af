#pragma once
// The four data sets of the current device's journal tables (ADOQuery8 measurements,
// ADOQuery9 events, ADOQuery1 switchings, ADOQuery7 oscillograms) with the table names and
// default statements. One owner for storing, browsing, trends, export and data files: the
// main window holds it and hands it out as Workbench::journalQueries(); the views follow its
// signals instead of keeping statements of their own.
#include "database/data_set.h"
#include "schema/journal_tables.h"

#include <QObject>

#include <array>
#include <memory>

class DatabaseConnection;

class JournalQueries : public QObject
{
    Q_OBJECT
public:
    explicit JournalQueries(DatabaseConnection &db, QObject *parent = nullptr);
    ~JournalQueries() override;

    // The current device's tables: every query closed and given its default statement, and
    // the oscillogram query opened (the other three open when a page selects).
    void setTables(const DeviceTableNames &names);
    const DeviceTableNames &tableNames() const { return names_; }
    QString defaultStatement(Journal journal) const;

    DataSet &query(Journal journal);
    DataSet &ADOQuery8() { return query(Journal::Measurements); }
    DataSet &ADOQuery9() { return query(Journal::Events); }
    DataSet &ADOQuery1() { return query(Journal::Switchings); }
    DataSet &ADOQuery7() { return query(Journal::Oscillograms); }

    // The database grids and trend series let go of the data sets; counts are emptied.
    void detach();
    // One journal's grid and trend series let go of its data set before it is read again...
    void detach(Journal journal);
    // ...and show it again once it is open: the page's grid shows what the query holds.
    void attach(Journal journal);
    // The query closed, its filter off and empty, its statement the default one.
    void resetToAll(Journal journal);
    // Reset to all records and opened; false (the data set's error kept) when it cannot open.
    bool reopen(Journal journal);
    // The period filters of the database pages go back to "За все время" and are applied.
    void resetFilters();
    // Before the connection closes: every query closed, none holds the old file.
    void closeAll();
    // After the connection was opened again (the working database or a data file): the
    // views read again.
    void connectionReset();

signals:
    void detached();
    void journalDetached(Journal journal);
    void journalAttached(Journal journal);
    void filtersReset();
    void reset();

private:
    std::array<std::unique_ptr<DataSet>, 4> queries_;
    DeviceTableNames names_;
};
