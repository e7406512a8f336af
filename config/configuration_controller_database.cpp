// The configuration rows of the selected device in the database, to and from the editors.
#include "config/config_database.h"
#include "config/configuration_controller.h"
#include "config/configuration_pages.h"
#include "database/database_connection.h"
#include "frame/workbench.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {

QString u(const char *s)
{
    return QString::fromUtf8(s);
}

}  // namespace

// SelectedDeviceIndex is clamped to the table's range, so an index past either end reads the first
// or last row. Every database read and write in this file is keyed on this serial number.
double ConfigurationController::selectedSerialNumber() const
{
    const MainFormState &s = wb_.state;
    return s.DeviceTable[qBound(0, s.SelectedDeviceIndex, int(s.DeviceTable.size()) - 1)].SerialNumber;
}

// The failure is reported here, so callers only return false without showing a second message.
bool ConfigurationController::databaseReady()
{
    DatabaseConnection *db = wb_.database();
    if (db && db->isOpen()) return true;
    wb_.showMessage(u("Ошибка"), u("База данных не открыта."), DialogIcon::Error);
    return false;
}

void ConfigurationController::showDatabaseError(const QString &error)
{
    wb_.showMessage(u("Ошибка"), u("Ошибка базы данных: ") + error, DialogIcon::Error);
}

// A query that succeeds but finds nothing still returns true, with an empty row. Only a database
// error gives false, and that error has already been shown.
bool ConfigurationController::findRow(int table, ConfigRow *row)
{
    if (!databaseReady()) return false;
    QString error;
    if (findConfigRow(*wb_.database(), ConfigTable(table), selectedSerialNumber(), row, &error)) return true;
    showDatabaseError(error);
    return false;
}

void ConfigurationController::showMissingRow()
{
    wb_.showMessage(u("Отсутствие записи об этом устройстве"),
        u("Нет записи об устройстве КТЗ-РПН с таким серийным номером!"), DialogIcon::Warning);
}

// Unlike findRow, an empty row counts as failure and brings up the missing-record warning.
bool ConfigurationController::readRow(int table, ConfigRow *row)
{
    if (!findRow(table, row)) return false;
    if (!row->isEmpty()) return true;
    showMissingRow();
    return false;
}

bool ConfigurationController::storeRow(int table, const ConfigRow &values, const char *successText)
{
    if (!databaseReady()) return false;
    QString error;
    if (!storeConfigRow(*wb_.database(), ConfigTable(table), selectedSerialNumber(), values, &error)) {
        showDatabaseError(error);
        return false;
    }
    // True is returned even when SuppressSuccessMessages skips the success box.
    if (!wb_.state.SuppressSuccessMessages)
        wb_.showMessage(u("Успешное завершение"), u(successText), DialogIcon::Information);
    return true;
}

bool ConfigurationController::KTZRPNGetDeviceConfigureInfoFromDatabaseButtonClick()
{
    ConfigRow row;
    if (!readRow(int(ConfigTable::Device), &row)) return false;
    showDeviceRow(row);
    return true;
}

void ConfigurationController::showDeviceRow(const ConfigRow &row)
{
    pages_->setTexts(deviceTextsFromRow(row));
    const qint64 parity = row.value(QLatin1String(ParityColumn)).toLongLong();
    // A stored parity outside 0..2 clears the parity combo. The blocker keeps this clear from
    // running its change handler.
    if (parity < 0 || parity > 2) {
        QComboBox *c = combo(QStringLiteral("KTZRPNRS485ParityComboBox"));
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
    }
    const QString name = row.value(QLatin1String(VersionNameColumn)).toString();
    // The stored name "****" hides the firmware-name label and editor. Any other name, including
    // an empty one, is shown.
    if (name == QLatin1String("****"))
        pages_->showFirmwareNameText(false, QStringLiteral("***"));
    else
        pages_->showFirmwareNameText(true, name);
}

bool ConfigurationController::KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick()
{
    return storeRow(int(ConfigTable::Device), deviceRowFromTexts(pages_->deviceTexts()),
        "Запись конфигурационных данных устройства для устройства КТЗ-РПН в БД выполнена успешно.");
}

bool ConfigurationController::KTZRPNGetControlConfigureInfoFromDatabaseButtonClick()
{
    ConfigRow row;
    if (!readRow(int(ConfigTable::Control), &row)) return false;
    showControlRow(row);
    return true;
}

void ConfigurationController::showControlRow(const ConfigRow &row)
{
    pages_->setTexts(controlTextsFromRow(row));  // the coefficients too; ServiceCoefficients stay
    // setTexts blocks widget signals, so the sensor locks and the visible drive tabs must be
    // re-applied here for the loaded values.
    KTZRPNShowSensorsConfiguration();
}

void ConfigurationController::loadStoredConfiguration()
{
    ConfigRow device, control;
    // After a database error, already reported, only the sensor rules are re-applied to whatever
    // the editors hold. A device-query failure skips the control query.
    if (!findRow(int(ConfigTable::Device), &device) || !findRow(int(ConfigTable::Control), &control)) {
        KTZRPNShowSensorsConfiguration();
        return;
    }
    // Each row that exists is shown on its own, and a missing control row still gets the sensor
    // rules re-applied.
    if (!device.isEmpty()) showDeviceRow(device);
    if (!control.isEmpty())
        showControlRow(control);
    else
        KTZRPNShowSensorsConfiguration();
    // One box for the device, whichever of its rows is missing.
    if (device.isEmpty() || control.isEmpty()) showMissingRow();
}

bool ConfigurationController::KTZRPNSetControlConfigureInfoToDatabaseButtonClick()
{
    return storeRow(int(ConfigTable::Control), controlRowFromTexts(pages_->controlTexts()),
        "Запись конфигурационных данных контроля для устройства КТЗ-РПН в БД выполнена успешно.");
}
