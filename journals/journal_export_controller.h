#pragma once
// The export of each database page's whole stored journal for the current device to a CSV or
// text file: the file dialog, the new/existing warnings, the status texts and the final
// message. The writing itself is database/journal_export_file.h; the rows are the page's own
// data set (Workbench::journalQueries()), reset to all records as the export shows them.
#include "schema/journal_schema.h"

#include <QObject>

class Workbench;

class JournalExportController : public QObject
{
    Q_OBJECT
public:
    explicit JournalExportController(Workbench &wb, QObject *parent = nullptr);

    // ---- handlers under their names
    void DataDBExportButtonClick() { exportJournal(Journal::Measurements); }
    void EventDBExportButtonClick() { exportJournal(Journal::Events); }
    void SwitchDataDBExportButtonClick() { exportJournal(Journal::Switchings); }

    void exportJournal(Journal journal);

private:
    Workbench &wb_;
};
