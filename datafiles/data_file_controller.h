#pragma once
// Saving the current device to a device data file and loading one in place of the working
// database: the file dialogs, the device reads behind the request window TForm7 with its
// cancel button, the messages and the program mode. The files themselves are
// database/device_data_file.h.
#include "database/database_connection.h"
#include "schema/journal_schema.h"

#include <QObject>

#include <functional>

class TForm7;
class Workbench;

// What the save and the load need of the frame and of the other subsystems.
struct DataFileFrameCalls {
    // The device's configuration read and stored in the database (device, then control part).
    std::function<bool()> readDeviceConfiguration;
    std::function<bool()> readControlConfiguration;
    // One journal's download into the database; all oscillograms into the database.
    std::function<void(Journal)> downloadJournal;
    std::function<void()> downloadOscillograms;
    // The program's connection on a data file (the journal queries let go first and are told
    // after), and back on the working database.
    std::function<DatabaseConnection::OpenResult(const QString &)> openDataFile;
    std::function<void()> openWorkingDatabase;
};

class DataFileController : public QObject
{
    Q_OBJECT
public:
    DataFileController(
        Workbench &wb, TForm7 &requestWindow, DataFileFrameCalls calls, QObject *parent = nullptr);

    // ---- handlers under their names
    void KTZRPNSaveDataToMDBFileButtonClick();
    // Sets ProgramMode: 2 when the file was loaded, 3 (working database open again) otherwise.
    void KTZRPNLoadDataFromMDBFileButtonClick();

    // The waits that let a label be read; tests switch them off.
    void setDisplayPauses(bool on) { pauses_ = on; }
    bool saving() const { return saving_; }

private:
    bool runSaveSteps();
    void pause(int ms);
    void loadFailed(const QString &before, const QString &path);

    Workbench &wb_;
    TForm7 &form7_;
    DataFileFrameCalls calls_;
    bool saving_ = false;
    bool RequestCancelled = false;
    bool pauses_ = true;
};
