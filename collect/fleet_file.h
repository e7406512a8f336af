#pragma once
// The fleet file of `ktzrpn-cli collect`: the controllers (TCP or serial), the journals to
// take and the clock check. A bad file is refused whole, with the entry named.
#include "publish/mqtt_settings.h"
#include "schema/journal_schema.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

struct FleetDevice {
    QString name;
    // TCP: host, port and unit identifier; serial: the port's path, baud, parity and Modbus address.
    QString host;
    quint16 port = 0;
    int unit = 1;
    QString serialPath;
    int baud = 115200;
    char parity = 'N';
    int address = 1;
    std::optional<quint32> serialNumber;  // expected; another one is reported, nothing stored
    QString station;                      // the topic level of its messages (empty: the mqtt's)
    bool tcp() const { return serialPath.isEmpty(); }
    // The address every request to this controller carries (RequestEngine::sendCommand).
    int linkAddress() const { return tcp() ? unit : address; }
};

struct FleetClockCheck {
    bool enabled = false;
    int maxDriftS = 60;
    bool set = false;  // set the clock when the drift is over the limit
};

struct Fleet {
    QVector<FleetDevice> devices;
    QVector<Journal> journals;
    FleetClockCheck clock;
    std::optional<MqttSettings> mqtt;  // publishing to a broker, when given
};

// Fills `fleet` from the file's text; the reason it is bad (naming the entry), or empty.
QString parseFleet(const QByteArray &text, Fleet *fleet);
