#pragma once
// The per-device tables as the main window works with them: the four current table names,
// making sure they exist when a device becomes current, and the four clear operations with
// their question, wait box and messages (none of them in quiet mode).
#include "database/device_tables.h"

class DatabaseConnection;
class Dialogs;

// What the clear operations need from the main window.
class DeviceTablesHost
{
public:
    virtual ~DeviceTablesHost() = default;
    // Automatic work: no question, no wait box, no message.
    virtual bool quietMode() const = 0;
    // Non-modal "Информация" box without buttons with the text; main window disabled;
    // pending window messages run.
    virtual void showWaitBox(const QString &text) = 0;
    // Closes the wait box and enables the main window again.
    virtual void closeWaitBox() = 0;
    // Before the drop: detach the grid and the trend series that show the table and close
    // every data set on it (the oscillogram query is reset to its default statement).
    virtual void beforeClear(Journal table) = 0;
    // After the drop and create: reopen the query, show the count, reset the views.
    // cleared is false when they failed (the table then still holds its rows).
    virtual void afterClear(Journal table, bool cleared) = 0;
};

class DeviceTablesService
{
public:
    struct Texts {
        QString question;
        QString wait;
        QString success;
    };

    // dialogs: nullptr uses the process-wide dialogs().
    DeviceTablesService(DatabaseConnection &db, DeviceTablesHost &host, Dialogs *dialogs = nullptr);

    // Forms the four names of the device, creates the missing tables, keeps the names.
    EnsureTablesResult ensureTables(quint32 serialNumber);
    const DeviceTableNames &names() const { return names_; }
    void setNames(const DeviceTableNames &names) { names_ = names; }

    // Asks (unless quiet), shows the wait box, drops and re-creates the current device's
    // table, reports success (unless quiet). false when cancelled or failed; a failure is
    // shown in an "Ошибка" box unless quiet, and is in lastError() either way.
    bool clearTable(Journal table);
    bool wasCancelled() const { return cancelled_; }
    QString lastError() const { return lastError_; }

    static Texts texts(Journal table);

private:
    Dialogs &ui() const;

    DatabaseConnection &db_;
    DeviceTablesHost &host_;
    Dialogs *dialogs_;
    DeviceTableNames names_;
    bool cancelled_ = false;
    QString lastError_;
};
