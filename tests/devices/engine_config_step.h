#pragma once
// The configuration step of the survey as the tests need it: the device and control blocks
// read over the main window's engine (its decoders fill the read copies), and a row per block
// stored in the configuration tables after its read succeeded. Every call is recorded.
#include "app/mainform.h"
#include "database/database_connection.h"
#include "devices/survey_configuration_step.h"
#include "frame/device_operation.h"
#include "modbus/command_table.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

class EngineConfigStep : public SurveyConfigurationStep
{
public:
    explicit EngineConfigStep(TForm1 &f) : f_(f) { }

    QStringList calls;

    bool readDeviceConfiguration() override
    {
        // Short-circuit: the firmware block is requested only after the device block read
        // succeeded.
        const bool ok = read(CmdReadDeviceConfig) && read(CmdReadFirmwareConfig);
        calls << QStringLiteral("readDevice %1 %2").arg(where(), ok ? "ok" : "failed");
        return ok;
    }
    bool readAndStoreConfiguration() override
    {
        const bool device = readDeviceConfiguration();
        // The control read runs even when the device read failed, and the result is true only when
        // both succeeded.
        if (device) store("ktzvkdeviceconfigparameters", "storeDevice");
        const bool control = read(CmdReadControlConfig);
        calls << QStringLiteral("readControl %1 %2").arg(where(), control ? "ok" : "failed");
        if (control) store("ktzvkcontrolconfigparameters", "storeControl");
        return device && control;
    }

private:
    QString where() const
    {
        const DeviceEntry *d = f_.state.selectedDevice();
        // With no selected device, or one with an empty IP address, the current device address
        // number is used instead.
        return d && !d->IPAddress.isEmpty() ? d->IPAddress : QString::number(f_.state.CurrentDeviceAddress);
    }
    bool read(int type)
    {
        DeviceOperation op(f_.engine(), true);
        return op.started() && op.request(type, f_.state.CurrentDeviceAddress);
    }
    void store(const char *table, const char *what)
    {
        const DeviceConfig &c = f_.config().DeviceConfigFromDevice;
        const DeviceEntry *d = f_.state.selectedDevice();
        // Without a selected device the row gets serial -1.
        const int32_t serial = d ? d->SerialNumber : -1;
        QSqlQuery q(f_.database()->database());
        // Record numbers continue from the table's maximum, so the first row in an empty table
        // gets 1.
        q.prepare(QStringLiteral("INSERT INTO %1 (VIVEDRecNumber, VIVEDDeviceSerialNumber) VALUES "
                                 "((SELECT COALESCE(MAX(VIVEDRecNumber), 0) + 1 FROM %1), ?)")
                      .arg(QLatin1String(table)));
        q.addBindValue(static_cast<double>(serial));
        const bool ok = q.exec();
        // Only the device table gets the Modbus address, written to every row with this serial.
        // This update's result is not recorded.
        if (QLatin1String(table) == QLatin1String("ktzvkdeviceconfigparameters")) {
            QSqlQuery a(f_.database()->database());
            a.prepare(QStringLiteral("UPDATE ktzvkdeviceconfigparameters SET VIVEDModbusDeviceAddress = ? "
                                     "WHERE VIVEDDeviceSerialNumber = ?"));
            a.addBindValue(c.ModbusDeviceAddress);
            a.addBindValue(static_cast<double>(serial));
            a.exec();
        }
        // For example "storeDevice 12255440", or "storeControl -1 failed" when the insert failed.
        calls << QStringLiteral("%1 %2%3").arg(QLatin1String(what)).arg(serial).arg(ok ? "" : " failed");
    }

    TForm1 &f_;
};
