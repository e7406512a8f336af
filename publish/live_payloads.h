#pragma once
// The retained messages of one controller: its live values with their units, the time they
// were read and the clock drift (state); its signalization as named conditions and the
// alarm, warning and self-diagnosis summary (alarms); online or offline with the reason
// (status). The display rules of the main page decide what is present and what is a sensor
// fault, so the page, watch and the broker agree. Formats: docs/mqtt-*.schema.json.
#include "config/config_records.h"
#include "devicedata/records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One read of the live data of a controller.
struct LiveReading {
    QDateTime readAt;
    DeviceTimeData deviceTime;
    std::optional<qint64> clockDriftS;  // the controller's clock minus this computer's
    MainWindowData main;
    SignalizationData signalization;
    ControlConfig config;
};

// Who a message is about; every payload carries it.
struct PublishedDevice {
    QString name;
    QString station;
    quint32 serialNumber = 0;
};

QJsonObject statePayload(const PublishedDevice &d, const LiveReading &r);
QJsonObject alarmsPayload(const PublishedDevice &d, const LiveReading &r);
// `reason` empty for online; offline says why ("no-reply: ...", "collector stopped").
QJsonObject statusPayload(
    const PublishedDevice &d, bool online, const QString &reason, const QDateTime &time);
// The unit of a live value's key ("OilTemperature": "°C"); empty for counts and signals.
QString liveValueUnit(const QString &key);
