#pragma once
// What the main window gives each subsystem controller at construction: the shared state,
// the request engine and exchange log, the database and its journal queries, the clock, the pages and
// the status bar. Controllers build their controls on their page, connect them, and find the
// frame's own controls, menu actions and timers by objectName through mainWindow(). Boxes go
// through showMessage/execModal (the Dialogs seam, with the link held idle while shown).
#include "common/atomic_file.h"
#include "common/dialogs.h"
#include "frame/main_form_state.h"
#include "frame/main_page.h"

#include <QString>

class Clock;
struct ConfigState;
class DatabaseConnection;
struct DeviceDataState;
class ExchangeLog;
class JournalQueries;
class QDialog;
class QWidget;
class RequestEngine;

// How long the socket buttons and the reconnection of Timer1 wait for a connection.
constexpr int kSocketOpenTimeoutMs = 19000;

class Workbench
{
public:
    virtual ~Workbench() = default;

    // The shared state lives here, so every controller reaches the same copy.
    MainFormState state;

    virtual RequestEngine &engine() = 0;
    virtual ExchangeLog &protocol() = 0;
    // The working database, or the device data file loaded in its place.
    virtual DatabaseConnection *database() = 0;
    // The files no export or save may write over: the working database file, the database
    // open now (a loaded data file) and the loaded data file's name.
    ProtectedFiles openDatabaseFiles();
    // The current device's journal data sets and statements, over database(); null without one.
    virtual JournalQueries *journalQueries() = 0;
    virtual const Clock &clock() const = 0;
    // The records the decoders fill, and the configuration copies read from the device.
    virtual DeviceDataState &deviceData() = 0;
    virtual ConfigState &config() = 0;
    // The main window: parent of the subsystems' windows, and where the frame's controls live.
    virtual QWidget *mainWindow() = 0;
    virtual QWidget *page(MainPage p) const = 0;

    // The status bar: red for failures, the button-face colour otherwise.
    virtual void setStatus(const QString &text, bool red = false) = 0;
    // Message boxes and modal windows, with both busy flags held while shown.
    virtual DialogButton showMessage(const QString &caption, const QString &text, DialogIcon icon,
        const QList<DialogButton> &buttons = {DialogButton::Ok}) = 0;
    virtual int execModal(QDialog *dialog) = 0;
    // The selected device's link is open: TCP client connected, or serial port open.
    virtual bool linkOpen() const = 0;
    // A line on the log page's text.
    virtual void appendLogLine(const QString &line) = 0;
};
