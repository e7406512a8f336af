// ktzrpn-sim: plays tap-changer controllers for the workstation, for tests and demos.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/device.h"
#include "sim/options.h"
#include "sim/scenario.h"
#include "sim/server.h"
#include "sim/sim_output.h"

namespace {

// A stable name for the pty, so that the workstation's settings can keep it.
class PtyLink
{
public:
    // lstat judges the link itself, not the pty it may point to. An existing symbolic link is
    // replaced; any other file at that path makes this fail, so a real file is never removed.
    // path_ is set only after symlink succeeds, so the destructor removes only a link this object
    // made.
    bool make(const std::string &target, const std::string &path, std::string *error)
    {
        struct stat st { };
        if (lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                *error = "--pty-link " + path + " exists and is not a symbolic link";
                return false;
            }
            unlink(path.c_str());
        }
        if (symlink(target.c_str(), path.c_str()) != 0) {
            *error = "cannot create --pty-link " + path + ": " + std::strerror(errno);
            return false;
        }
        path_ = path;
        return true;
    }
    ~PtyLink()
    {
        if (!path_.empty()) unlink(path_.c_str());
    }

private:
    std::string path_;
};

// Builds the scenario, applies command-line overrides, opens each transport and prints one result
// line for each, prints "ready" only after every listener and the control socket are open, then
// runs the server loop, whose return becomes the exit status.
int serve(const sim::Options &opt, const sim::Output &out)
{
    using namespace sim;
    // Failures to open a pty, link, serial port, TCP listener or control socket all report under
    // kPortError.
    auto fail = [&out](const std::string &message) { return out.fail(kPortError, message); };
    Scenario sc;
    if (!opt.scenario.empty()) {
        std::string why;
        auto loaded = loadScenario(QString::fromStdString(opt.scenario), &why);
        if (!loaded) return out.fail(kFileError, "scenario " + opt.scenario + ": " + why);
        sc = *loaded;
    } else {
        sc = defaultScenario(static_cast<int>(opt.tcp.size()));
    }
    // --seed overrides the scenario seed, so the same file gives other journals with another seed.
    if (opt.seed) sc.seed = *opt.seed;
    // The default scenario is built with one device per --tcp, so this fails only when a scenario
    // file has fewer devices than endpoints.
    if (opt.tcp.size() > sc.devices.size())
        return out.fail(kUsageError,
            std::to_string(opt.tcp.size()) + " --tcp endpoints but only " +
                std::to_string(sc.devices.size()) + " device(s) in the scenario");
    for (size_t i = 0; i < opt.tcp.size(); ++i) sc.devices[i].tcp = opt.tcp[i];
    // A pty is opened if either the command line or the scenario asks; a --serial path replaces
    // the scenario's path.
    const bool pty = opt.pty || sc.pty;
    const std::string serial = opt.serial.empty() ? sc.serialPath : opt.serial;
    bool anyTcp = false;
    for (const auto &d : sc.devices) anyTcp = anyTcp || d.tcp.has_value();
    // The fallback endpoint applies only when no device has TCP and neither a pty nor a serial
    // line is asked for.
    if (!anyTcp && !pty && serial.empty()) sc.devices[0].tcp = Endpoint {"127.0.0.1", 1502};

    std::vector<std::unique_ptr<Device>> devices;
    for (size_t i = 0; i < sc.devices.size(); ++i)
        devices.push_back(std::make_unique<Device>(sc.devices[i], sc.seed, static_cast<int>(i) + 1));

    Server::installSignalHandlers();
    Server server(devices);
    server.setVerbose(opt.verbose);
    std::string why;
    // Living in this scope, the link is removed by its destructor when serve returns, on a failure
    // below as well as after the server stops.
    PtyLink link;
    if (pty) {
        std::string path;
        if (!server.openPty(&path, &why)) return fail(why);
        if (!opt.ptyLink.empty() && !link.make(path, opt.ptyLink, &why)) return fail(why);
        // The pty line is printed before any TCP line, as the usage text promises.
        out.result({{QStringLiteral("pty"), QString::fromStdString(path)}}, "pty: " + path);
    }
    if (!serial.empty() &&
        !server.openSerial(serial, opt.baud.value_or(sc.baud), opt.parity.value_or(sc.parity), &why))
        return fail(why);
    for (auto &d : devices) {
        if (!d->spec().tcp) continue;
        int port = 0;
        if (!server.listenTcp(*d->spec().tcp, d.get(), &port, &why)) return fail(why);
        const std::string endpoint = d->spec().tcp->host + ":" + std::to_string(port);
        out.result({{QStringLiteral("tcp"), QString::fromStdString(endpoint)},
                       {QStringLiteral("device"), d->index()},
                       {QStringLiteral("serial_number"), qint64(d->spec().serial)}},
            "tcp: " + endpoint + " device " + std::to_string(d->index()) + " serial " +
                std::to_string(d->spec().serial));
    }
    Control control(server, devices);
    control.attachStdin();
    if (!opt.control.empty() && !control.listenUnix(opt.control, &why)) return fail(why);
    out.result({{QStringLiteral("ready"), true}}, "ready");
    return server.run();
}

}  // namespace

int main(int argc, char **argv)
{
    // The program name is dropped, so args holds only options and their values.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string why;
    const auto opt = sim::parseOptions(args, &why);
    // --json counts even when the arguments are bad.
    const sim::Output out(opt ? opt->json : std::find(args.begin(), args.end(), "--json") != args.end());
    if (!opt) return out.fail(sim::kUsageError, why);
    // Completion, help and version are checked in that order, so with several of them only the
    // first is acted on.
    if (opt->completion) {
        std::fputs(sim::bashCompletion().c_str(), stdout);
        return 0;
    }
    if (opt->help) {
        std::fputs(sim::kUsage, stdout);
        return 0;
    }
    if (opt->version) {
        out.result(
            {{QStringLiteral("version"), QStringLiteral(KTZRPN_VERSION)}}, "ktzrpn-sim " KTZRPN_VERSION);
        return 0;
    }
    // An exception escaping serve is reported as a port error with its text, instead of ending the
    // program without a message.
    try {
        return serve(*opt, out);
    } catch (const std::exception &e) {
        return out.fail(sim::kPortError, e.what());
    }
}
