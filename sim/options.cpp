#include "sim/options.h"

#include <cstdlib>

namespace sim {

const char *const kUsage =
    "usage: ktzrpn-sim [--scenario FILE] [--tcp HOST:PORT]... [--pty [--pty-link PATH]]\n"
    "                  [--serial PATH [--baud N] [--parity none|even|odd]]\n"
    "                  [--seed N] [--control SOCKET] [--verbose] [--help] [--version]\n"
    "\n"
    "Plays one or more tap-changer controllers on Modbus TCP and Modbus RTU.\n"
    "  --scenario FILE   devices, journals and faults (JSON; see sim/README.md)\n"
    "  --tcp HOST:PORT   listen there (repeatable: the n-th --tcp serves the n-th device;\n"
    "                    port 0 picks a free port, printed as \"tcp: HOST:PORT ...\")\n"
    "  --pty             create a pty for Modbus RTU and print \"pty: PATH\" first\n"
    "  --pty-link PATH   also make PATH a symbolic link to that pty (removed at exit)\n"
    "  --serial PATH     serve Modbus RTU on a serial device (--baud, default 38400)\n"
    "  --seed N          seed of the generated journals\n"
    "  --control SOCKET  also accept control commands on this Unix socket\n"
    "  --verbose         log every request to standard error\n"
    "  --help            show this text and exit\n"
    "  --version         show the version and exit\n"
    "Without --tcp, --pty or --serial the first device listens on 127.0.0.1:1502.\n"
    "Control commands are read from standard input; \"help\" lists them.\n";

namespace {

bool toLong(const std::string &s, long long lo, long long hi, long long *out)
{
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 10) return false;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string> &args, std::string *error)
{
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            value = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            inlineValue = true;
        }
        auto takeValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= args.size()) {
                *error = "option " + a + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        long long n = 0;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "--pty") {
            o.pty = true;
        } else if (a == "--pty-link") {
            if (!takeValue()) return std::nullopt;
            o.ptyLink = value;
            o.pty = true;
        } else if (a == "--scenario") {
            if (!takeValue()) return std::nullopt;
            o.scenario = value;
        } else if (a == "--tcp") {
            if (!takeValue()) return std::nullopt;
            std::string why;
            auto e = parseEndpoint(value, &why);
            if (!e) {
                *error = "--tcp " + why;
                return std::nullopt;
            }
            o.tcp.push_back(*e);
        } else if (a == "--serial") {
            if (!takeValue()) return std::nullopt;
            o.serial = value;
        } else if (a == "--baud") {
            if (!takeValue()) return std::nullopt;
            if (!toLong(value, 50, 4000000, &n)) {
                *error = "--baud \"" + value + "\" is not a baud rate";
                return std::nullopt;
            }
            o.baud = static_cast<int>(n);
        } else if (a == "--parity") {
            if (!takeValue()) return std::nullopt;
            if (value != "none" && value != "even" && value != "odd") {
                *error = "--parity must be none, even or odd";
                return std::nullopt;
            }
            o.parity = value == "none" ? 'N' : value == "even" ? 'E' : 'O';
        } else if (a == "--seed") {
            if (!takeValue()) return std::nullopt;
            if (!toLong(value, 0, 4294967295LL, &n)) {
                *error = "--seed \"" + value + "\" is not a number 0..4294967295";
                return std::nullopt;
            }
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--control") {
            if (!takeValue()) return std::nullopt;
            o.control = value;
        } else {
            *error = "unknown option \"" + args[i] + "\"";
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace sim
