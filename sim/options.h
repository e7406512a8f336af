#pragma once
// Command line of ktzrpn-sim.

#include <optional>
#include <string>
#include <vector>

#include "sim/scenario.h"

namespace sim {

struct Options {
    std::string scenario;
    std::vector<Endpoint> tcp;
    bool pty = false;
    std::string ptyLink;
    std::string serial;
    std::optional<int> baud;
    std::optional<char> parity;
    std::optional<uint32_t> seed;
    std::string control;
    bool verbose = false;
    bool quiet = false;  // nothing on standard error but a failure (the default already)
    bool json = false;
    bool help = false;
    bool version = false;
    bool completion = false;  // --completion: the bash completion script (not in --help)
};

// Parses argv; on failure returns nothing and sets *error.
std::optional<Options> parseOptions(const std::vector<std::string> &args, std::string *error);

extern const char *const kUsage;

// The bash completion of ktzrpn-sim, written from its table of options.
std::string bashCompletion();

}  // namespace sim
