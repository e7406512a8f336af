/*
 * Turns a command's outcome into standard output. result prints the given JSON object with "ok":
 * true added, or else the plain text. fail prints a JSON error object only in JSON mode, but
 * always writes the message to standard error and returns exit status 2.
 */
#include "sim/sim_output.h"

#include <QJsonDocument>

#include <cstdio>
#include <cstring>

namespace sim {

namespace {
void printJson(QJsonObject obj)
{
    std::printf("%s\n", QJsonDocument(obj).toJson(QJsonDocument::Compact).constData());
}
}  // namespace

void Output::result(QJsonObject obj, const std::string &text) const
{
    if (json_) {
        obj.insert(QStringLiteral("ok"), true);
        printJson(obj);
    } else {
        std::printf("%s\n", text.c_str());
    }
    // The tests and scripts wait for these lines.
    std::fflush(stdout);
}

int Output::fail(const char *kind, const std::string &message) const
{
    if (json_) {
        printJson({{QStringLiteral("ok"), false}, {QStringLiteral("error"), QLatin1String(kind)},
            {QStringLiteral("message"), QString::fromStdString(message)}});
        std::fflush(stdout);
    }
    // kind is compared by its text, not by pointer, so any kind string spelled like kUsageError
    // gets the help hint.
    std::fprintf(stderr, "ktzrpn-sim: %s%s\n", message.c_str(),
        std::strcmp(kind, kUsageError) == 0 ? " (see --help)" : "");
    return 2;
}

}  // namespace sim
