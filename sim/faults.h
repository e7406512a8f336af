#pragma once
// Faults a device can be told to show: silence, exception replies, broken frames,
// replies in pieces or late, dropped connections.

#include <QJsonObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class LinkKind { Tcp, Rtu };

enum class FaultAction {
    None,       // answer normally (delay_ms may still apply)
    Silence,    // no answer
    Exception,  // exception reply with `code`
    BadCrc,     // RTU: last CRC byte inverted; TCP (no CRC): function code changed
    Truncate,   // only the first `bytes` bytes of the reply
    Split,      // reply in pieces of `chunk` bytes, `pauseMs` apart
    Drop,       // TCP: close the connection instead of answering; RTU: silence
};

struct FaultRule {
    // what the rule matches (unset = any)
    int function = 0;  // Modbus function code
    int start = -1;    // first register of the request
    int covers = -1;   // a register the request's range includes
    int link = -1;     // -1 any, 0 TCP, 1 RTU
    int after = 0;     // the first `after` matching requests are answered normally
    int times = -1;    // then the rule acts this many times (-1: always)
    // what it does
    FaultAction action = FaultAction::None;
    int code = 4;             // exception code
    int bytes = 3;            // Truncate
    int chunk = 1;            // Split
    std::vector<int> pieces;  // Split: these piece sizes first, then `chunk`-byte pieces
    int pauseMs = 20;         // Split
    int delayMs = 0;          // any replying action: wait before the first byte
    // state
    int seen = 0;
    int acted = 0;
};

// Parses one rule (see README); on failure sets *error.
std::optional<FaultRule> parseFaultRule(const QJsonObject &o, std::string *error);

struct Request {
    int function = 0;
    int start = 0;
    int count = 0;
    LinkKind link = LinkKind::Tcp;
};

struct FaultDecision {
    FaultAction action = FaultAction::None;
    int code = 0;
    int bytes = 0;
    int chunk = 0;
    std::vector<int> pieces;
    int pauseMs = 0;
    int delayMs = 0;
};

// Runs the rules in order; the first that acts decides.
FaultDecision decideFault(std::vector<FaultRule> &rules, const Request &r);

const char *faultActionName(FaultAction a);

}  // namespace sim
