#pragma once
// The configuration subsystem's controller: builds the two configuration pages and the
// coefficient panel, and holds the handlers of their buttons (reads and writes with the
// device, checked by reading back; defaults; the rows of the configuration tables) and the
// editor's rules (sensor choices, number of drives, editor lock, Modbus address check).
#include "config/config_codec.h"
#include "config/config_rows.h"

#include <QColor>
#include <QObject>

class ConfigurationPages;
class QComboBox;
class QWidget;
class Workbench;

class ConfigurationController : public QObject
{
    Q_OBJECT
public:
    explicit ConfigurationController(Workbench &wb, QObject *parent = nullptr);
    ~ConfigurationController() override;

    ConfigurationPages *pages() const { return pages_; }

    // ---- with the device; true when the operation ran to its successful end (a busy link
    // returns false at once, silently)
    bool KTZRPNGetDeviceConfigureInfoFromDeviceButtonClick();
    bool KTZRPNGetControlConfigureInfoFromDeviceButtonClick();
    bool KTZRPNGetCoeffsConfigureInfoFromDeviceButtonClick();
    bool KTZRPNSetDeviceConfigureInfoToDeviceButtonClick();
    bool KTZRPNSetControlConfigureInfoToDeviceButtonClick();
    void KTZRPNSetInitDeviceValuesButtonClick();
    void KTZRPNSetInitControlValuesButtonClick();

    // ---- the rows of the selected device's serial number; true when done
    bool KTZRPNGetDeviceConfigureInfoFromDatabaseButtonClick();
    bool KTZRPNSetDeviceConfigureInfoToDatabaseButtonClick();
    bool KTZRPNGetControlConfigureInfoFromDatabaseButtonClick();
    bool KTZRPNSetControlConfigureInfoToDatabaseButtonClick();
    // A selection without a link (the database or a data file): both stored rows into the
    // editors, the drive pages as the control row asks; a missing row is told once.
    void loadStoredConfiguration();

    // ---- the editor's rules; a sensor handler's drive is told by its sender
    void KTZRPNConfiguringOilTemperatureSensorType0ComboBoxChange(QObject *sender);
    void KTZRPNConfiguringIsShkafTemperatureSensorUsed0ComboBoxChange(QObject *sender);
    void KTZRPNConfiguringCurrentSensorType0ComboBoxChange(QObject *sender);
    void KTZRPNConfiguringMomentSensorType0ComboBoxChange(QObject *sender);
    void KTZRPNConfiguringDrivesNumberComboBoxChange();
    void DeviceAddressChanged();
    // Colour (window or button-face), enabled and read-only state of the editors.
    void ConfigDataFieldsShow(const QColor &color, bool enabled, bool readOnly);
    // Re-applies the sensor rules of the three drives and the number of drives.
    void KTZRPNShowSensorsConfiguration();

private:
    int drive(QObject *sender, const char *controlPattern) const;
    QComboBox *combo(const QString &name) const;
    // Active: window colour, writable; locked: button-face colour, read-only, default text.
    void setActive(const QString &name, bool active);
    void lock(int drive, const char *field);
    void showConversionError(const QString &redStatus, const QString &error);
    double selectedSerialNumber() const;
    bool databaseReady();
    void showDatabaseError(const QString &error);
    // False after a database error (told); an empty row when there is none.
    bool findRow(int table, ConfigRow *row);
    void showMissingRow();
    bool readRow(int table, ConfigRow *row);
    void showDeviceRow(const ConfigRow &row);
    void showControlRow(const ConfigRow &row);
    bool storeRow(int table, const ConfigRow &values, const char *successText);
    void connectControls();
    // The selected device's address on its link (frame/window_link_address.h).
    int linkAddress();

    Workbench &wb_;
    ConfigurationPages *pages_ = nullptr;
};
