#pragma once
// --help and --version of the window programs, answered on standard output before any window
// system is touched (so that they work without a display, as the manual pages are made).
#include <optional>

struct ProgramInfo {
    const char *name;     // "ORB_KTZRPN"
    const char *version;  // "1.0.0"
    const char *summary;  // what the program does
    const char *details;  // its files and environment
};

// The exit status when the arguments ask for help (the usage line, the summary, the options,
// the details) or the version; nothing otherwise (other arguments are left to the toolkit).
std::optional<int> answerInfoOptions(int argc, char **argv, const ProgramInfo &info);
