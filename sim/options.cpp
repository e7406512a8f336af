/*
 * Turns the argument list into Options, holds the usage text, and writes a bash completion script
 * from a table of the options. parseOptions walks the arguments once, taking each value either
 * inline as --name=value or from the next argument, and checks numbers through toLong. The
 * completion comes only from kOptionRows, so that table and the parser's branches must be kept in
 * step by hand.
 */
#include "sim/options.h"

#include <cstdlib>

namespace sim {

const char *const kUsage =
    "usage: ktzrpn-sim [--scenario FILE] [--tcp HOST:PORT]... [--pty [--pty-link PATH]]\n"
    "                  [--serial PATH [--baud N] [--parity none|even|odd]]\n"
    "                  [--seed N] [--control SOCKET] [--json] [-q | -v] [-h] [-V]\n"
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
    "  --json            the lines above as one compact JSON object each, with \"ok\";\n"
    "                    a failure as {\"ok\":false,\"error\":KIND,\"message\":TEXT}\n"
    "  -q, --quiet       nothing on standard error but the reason of a failure (the default)\n"
    "  -v, --verbose     log every request to standard error\n"
    "  -h, --help        show this text and exit\n"
    "  -V, --version     show the version and exit\n"
    "Without --tcp, --pty or --serial the first device listens on 127.0.0.1:1502.\n"
    "Control commands are read from standard input; \"help\" lists them.\n"
    "exit status: 0 stopped by a signal or the quit command, 2 bad arguments, a bad scenario or\n"
    "a link that cannot be made\n";

namespace {

// Only plain decimal digits, at most ten of them, reach strtoll, so signs, spaces and hex are
// refused and the value always fits long long. With 50..4000000, "38400" passes and "+5" or
// "4000001" fail.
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
        // Without an inline value, the next argument is consumed by advancing i, so the loop does
        // not read it again as an option; that value may itself begin with '-'.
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
        } else if (a == "-V" || a == "--version") {
            o.version = true;
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--completion") {
            o.completion = true;
        } else if (a == "--pty") {
            o.pty = true;
        } else if (a == "--pty-link") {
            if (!takeValue()) return std::nullopt;
            o.ptyLink = value;
            // A link needs a pty to point at, so --pty-link also turns on --pty.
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
            // Repeated --tcp values accumulate in order; serve gives the n-th to the n-th device.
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
            // Parity is kept as one letter, 'N', 'E' or 'O', the same form parseScenario produces.
            o.parity = value == "none" ? 'N' : value == "even" ? 'E' : 'O';
        } else if (a == "--seed") {
            if (!takeValue()) return std::nullopt;
            // The whole uint32_t range is allowed, since the seed goes straight into the
            // generator.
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
    // Checked after the loop, so the clash is caught whichever of the two came first.
    if (o.quiet && o.verbose) {
        *error = "give one of -q and -v, not both";
        return std::nullopt;
    }
    return o;
}

namespace {
// The options, for the completion: the name, and what the shell completes for its value (FILE,
// choices "a b c", "-" for a value it cannot guess, empty for no value).
struct OptionRow {
    const char *name;
    const char *values;
};
// --completion is left out of the table, so the script does not offer it, in step with its absence
// from --help.
const OptionRow kOptionRows[] = {{"--scenario", "FILE"}, {"--tcp", "-"}, {"--pty", ""},
    {"--pty-link", "FILE"}, {"--serial", "FILE"}, {"--baud", "-"}, {"--parity", "none even odd"},
    {"--seed", "-"}, {"--control", "FILE"}, {"--json", ""}, {"-q", ""}, {"--quiet", ""}, {"-v", ""},
    {"--verbose", ""}, {"-h", ""}, {"--help", ""}, {"-V", ""}, {"--version", ""}};
}  // namespace

// Each option with a value gets a case arm keyed on the previous word, and every name goes into
// one word list. A FILE arm completes file names, a list arm offers its choices, for "--parity"
// 'none even odd', and "-" runs ":" so nothing is offered. Each arm returns before the final
// compgen, so option names are not offered where a value is expected.
std::string bashCompletion()
{
    std::string names, cases;
    for (const OptionRow &r : kOptionRows) {
        // A space is added only between names, so the word list has no leading blank.
        names += std::string(names.empty() ? "" : " ") + r.name;
        const std::string v = r.values;
        if (v.empty()) continue;
        cases += std::string("        ") + r.name + ")\n            " +
            (v == "FILE"
                    ? "compopt -o filenames 2>/dev/null\n            COMPREPLY=($(compgen -f -- \"$cur\"))"
                    : v == "-" ? ":"
                               : "COMPREPLY=($(compgen -W '" + v + "' -- \"$cur\"))") +
            "\n            return\n            ;;\n";
    }
    return "# bash completion for ktzrpn-sim, written by ktzrpn-sim --completion from its table of\n"
           "# options.\n\n"
           "_ktzrpn_sim()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n" +
        cases +
        "    esac\n"
        "    COMPREPLY=($(compgen -W '" +
        names +
        "' -- \"$cur\"))\n"
        "}\n"
        "complete -F _ktzrpn_sim ktzrpn-sim\n";
}

}  // namespace sim
