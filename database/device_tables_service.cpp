/*
 * Runs the main window's per-device table work. ensureTables remembers the current device's four
 * table names after making sure the tables exist. clearTable asks, shows a wait box, brackets the
 * drop and create with the host's beforeClear and afterClear, then reports. In quiet mode every
 * dialog is skipped but the host hooks still run. Names must be set, through ensureTables or
 * setNames, before a clear, or the clear fails.
 */
#include "database/device_tables_service.h"

#include "common/dialogs.h"
#include "database/database_connection.h"

DeviceTablesService::DeviceTablesService(DatabaseConnection &db, DeviceTablesHost &host, Dialogs *dialogs)
    : db_(db), host_(host), dialogs_(dialogs)
{ }

Dialogs &DeviceTablesService::ui() const
{
    // A null dialogs_ falls back to the process-wide instance on every call.
    return dialogs_ ? *dialogs_ : dialogs();
}

DeviceTablesService::Texts DeviceTablesService::texts(Journal table)
{
    switch (table) {
    case Journal::Measurements:
        return {QStringLiteral("Удалить все записи из таблицы измерений устройства КТЗ-РПН?"),
            QStringLiteral("Идет очистка данных БД измерений. Пожалуйста, подождите."),
            QStringLiteral("Очистка БД измерений устройства КТЗ-РПН выполнена успешно.")};
    case Journal::Events:
        return {QStringLiteral("Удалить все записи из таблицы событий устройства КТЗ-РПН?"),
            QStringLiteral("Идет очистка данных БД событий. Пожалуйста, подождите."),
            QStringLiteral("Очистка БД событий устройства КТЗ-РПН выполнена успешно.")};
    case Journal::Switchings:
        return {QStringLiteral("Удалить все записи из таблицы переключений устройства КТЗ-РПН?"),
            QStringLiteral("Идет очистка данных БД переключений. Пожалуйста, подождите."),
            QStringLiteral("Очистка БД переключений устройства КТЗ-РПН выполнена успешно.")};
    // Oscillograms falls through to the return after the switch. Any value not handled by a case
    // also gets the oscillogram texts.
    case Journal::Oscillograms:
        break;
    }
    return {QStringLiteral("Удалить все записи из таблицы осциллограмм устройства КТЗ-РПН?"),
        QStringLiteral("Идет очистка данных БД осциллограмм. Пожалуйста, подождите."),
        QStringLiteral("Очистка БД осциллограмм устройства КТЗ-РПН выполнена успешно.")};
}

EnsureTablesResult DeviceTablesService::ensureTables(quint32 serialNumber)
{
    // The names are kept even when creation fails, so a later clear still targets this device.
    names_ = DeviceTableNames::forSerial(serialNumber);
    EnsureTablesResult r = ensureDeviceTables(db_, names_);
    lastError_ = r.error;
    return r;
}

bool DeviceTablesService::clearTable(Journal table)
{
    // Both are reset on each call, so wasCancelled and lastError describe only the latest clear.
    cancelled_ = false;
    lastError_.clear();
    const Texts t = texts(table);
    const bool quiet = host_.quietMode();
    if (names_.isEmpty()) {
        lastError_ = QStringLiteral("Не выбрано устройство: таблицы БД неизвестны.");
        if (!quiet) ui().error(QStringLiteral("Ошибка"), lastError_);
        return false;
    }
    if (!quiet) {
        const DialogButton answer = ui().message(QStringLiteral("Подтверждение удаления"), t.question,
            DialogIcon::Question, {DialogButton::Ok, DialogButton::Cancel});
        // Any answer other than Ok, such as closing the box, counts as a cancel. Nothing is
        // dropped and lastError stays empty.
        if (answer != DialogButton::Ok) {
            cancelled_ = true;
            return false;
        }
        host_.showWaitBox(t.wait);
    }

    // beforeClear must close every data set on the table first, because recreateDeviceTable needs
    // no statement running on it. afterClear runs whether or not the recreate succeeded, so the
    // views are restored in both cases.
    host_.beforeClear(table);
    QString error;
    const bool ok = recreateDeviceTable(db_, table, names_.name(table), &error);
    host_.afterClear(table, ok);
    // The wait box goes and the window comes back before any error reaches the user.
    if (!quiet) host_.closeWaitBox();

    if (!ok) {
        lastError_ = error;
        if (!quiet) ui().error(QStringLiteral("Ошибка"), error);
        return false;
    }
    if (!quiet)
        ui().message(
            QStringLiteral("Успешное выполнение"), t.success, DialogIcon::Information, {DialogButton::Ok});
    return true;
}
