#pragma once
// Scenario: the devices the simulator plays, their identities, configuration,
// journals and faults. Loaded from a JSON file (see sim/README.md).

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"

namespace sim {

struct Endpoint {
    std::string host;
    int port = 0;
};

// "HOST:PORT" -> Endpoint; an error text on failure.
std::optional<Endpoint> parseEndpoint(const std::string &text, std::string *error);

struct JournalSpec {
    int count = 0;
    std::vector<int> flashErrors;      // record numbers with Status 2
    std::vector<int> duplicateStamps;  // record k gets the stamp of record k - 1
    QDateTime start;                   // stamp of the first record (UTC arithmetic)
    int intervalSeconds = 0;           // 0: irregular gaps
};

struct DeviceSpec {
    QString name;
    int type = 9;
    uint32_t serial = 12255420;
    int version = 104;  // protocol version x 100
    int address = 1;    // Modbus address on the serial line
    std::optional<Endpoint> tcp;
    QString firmwareName = QStringLiteral("KTZRPN firmware 1.04");
    std::optional<QDateTime> clock;  // unset: the computer's local time
    JournalSpec measurements;
    JournalSpec events;
    JournalSpec switches;
    int oscillograms = 4;
    std::map<int, uint16_t> registers;  // applied last, over everything else
    bool silent = false;
    std::vector<FaultRule> faults;
};

struct Scenario {
    uint32_t seed = 1;
    std::vector<DeviceSpec> devices;
    bool pty = false;
    std::string serialPath;
    int baud = 38400;
    char parity = 'N';
};

// The controller served without a scenario file.
DeviceSpec defaultDevice(int index);
Scenario defaultScenario(int devices);

// Reads a scenario; on failure returns nothing and sets *error to a readable reason.
std::optional<Scenario> loadScenario(const QString &path, std::string *error);
std::optional<Scenario> parseScenario(const QByteArray &json, std::string *error);

}  // namespace sim
