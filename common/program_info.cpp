/*
 * Scans the arguments for -h, --help or --version and answers the first one found on standard
 * output with exit status 0. When there is neither, it returns no value, and the caller goes on to
 * start the program.
 */
#include "common/program_info.h"

#include <cstdio>
#include <cstring>

std::optional<int> answerInfoOptions(int argc, char **argv, const ProgramInfo &info)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: %s [--help] [--version]\n\n"
                        "%s\n"
                        "Options:\n"
                        "  -h, --help     show this text and exit\n"
                        "  --version      show the version and exit\n\n"
                        "%s",
                info.name, info.summary, info.details);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", info.name, info.version);
            return 0;
        }
    }
    return std::nullopt;
}
