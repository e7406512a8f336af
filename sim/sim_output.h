#pragma once
// What ktzrpn-sim prints, in the dialect of the other command-line programs: plain lines
// ("pty: PATH", "tcp: HOST:PORT device N serial S", "ready"), or with --json one compact JSON
// object per line with "ok"; a failure is one line "ktzrpn-sim: TEXT" on standard error (a
// usage error adds "(see --help)") and with --json also {"ok":false,"error":KIND,"message":...}.
#include <QJsonObject>

#include <string>

namespace sim {

// The kinds of failure, spelled as ktzrpn-cli spells them.
inline constexpr char kUsageError[] = "usage";  // bad arguments
inline constexpr char kFileError[] = "file";    // the scenario file
inline constexpr char kPortError[] = "port";    // a pty, serial port, socket or link cannot be made

class Output
{
public:
    explicit Output(bool json) : json_(json) { }
    void result(QJsonObject obj, const std::string &text) const;
    // Reports the failure and returns the exit status 2.
    int fail(const char *kind, const std::string &message) const;

private:
    bool json_;
};

}  // namespace sim
