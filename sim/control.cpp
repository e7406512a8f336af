/*
 * Reads text commands line by line from standard input and from connections accepted on a Unix
 * control socket. It runs each command through execute and writes one reply line back to the
 * source it came from. Each file descriptor has its own LineBuffer in buffers_, so partial lines
 * from different clients never mix. Server::watch calls readFrom whenever a descriptor is
 * readable. execute splits a line into a command and words, takes an optional leading @DEV word to
 * choose the target devices (the first device by default) and applies the command to the shared
 * device list.
 */
#include "sim/control.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace sim {

namespace {

// Appended to the reply of help and to every unknown-command error.
const char *kHelp =
    "commands: status | add-records [@DEV] JOURNAL N | clear [@DEV] JOURNAL|all | "
    "alarm [@DEV] on|off | warning [@DEV] on|off | selfdiag [@DEV] on|off | "
    "silent [@DEV] on|off | drop [@DEV] | set [@DEV] REG VALUE | pin [@DEV] REG VALUE | unpin [@DEV] REG | "
    "get [@DEV] REG [COUNT] | fault [@DEV] {JSON rule} | faults [@DEV] clear | quit; "
    "JOURNAL: measurements, events, switches, oscillograms; @DEV: @INDEX, @SERIAL or @all";

// Longer command lines are refused without being kept.
constexpr size_t kMaxLine = 4096;

// Parses the whole string with base 0, so "0x10" reads as 16 and "010" as 8. It rejects empty
// text, trailing characters, strtoll range errors and values outside [lo, hi]. On failure *out
// keeps its old value, so callers' defaults survive.
bool toInt(const std::string &s, long long lo, long long hi, long long *out)
{
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "set"/"clear" and "1"/"0" are accepted as synonyms for on/off. Any other word yields nullopt,
// which callers turn into a usage error.
std::optional<bool> onOff(const std::string &s)
{
    if (s == "on" || s == "set" || s == "1") return true;
    if (s == "off" || s == "clear" || s == "0") return false;
    return std::nullopt;
}

}  // namespace

Control::Control(Server &server, std::vector<std::unique_ptr<Device>> &devices)
    : server_(server), devices_(devices)
{ }

Control::~Control()
{
    // Standard input is never closed because it was not opened here. The socket file is unlinked
    // only if listenUnix succeeded, since only then is unixListener_ set.
    for (const auto &[fd, buf] : buffers_)
        if (fd != STDIN_FILENO) close(fd);
    if (unixListener_ >= 0) {
        close(unixListener_);
        unlink(unixPath_.c_str());
    }
}

void Control::attachStdin()
{
    // Started in the background of an interactive shell, reading the terminal would stop
    // the process (SIGTTIN): then commands come only from the control socket.
    signal(SIGTTIN, SIG_IGN);
    // A terminal whose foreground process group is another one means the simulator runs in the
    // background, so stdin is not watched. Redirected or piped input is still read.
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    // operator[] creates an empty LineBuffer for stdin before the first read arrives.
    buffers_[STDIN_FILENO];
    // Commands from stdin are answered on stdout.
    server_.watch(STDIN_FILENO, [this] { readFrom(STDIN_FILENO, STDOUT_FILENO); });
}

bool Control::listenUnix(const std::string &path, std::string *error)
{
    sockaddr_un a {};
    // sun_path needs room for the terminating zero, so a path exactly sizeof sun_path long is also
    // refused.
    if (path.size() >= sizeof a.sun_path) {
        *error = "control socket path is too long: " + path;
        return false;
    }
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    struct stat st { };
    // lstat does not follow a symlink at the path. Anything that is not a socket is left alone and
    // reported.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = "control socket path " + path + " exists and is not a socket";
            return false;
        }
        // A socket left by a simulator that was killed: nobody listens, so it is ours to take.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Only a refused connect proves that nobody listens. A successful connect, a failure to
        // create the probe, or any other error counts as "in use", and the existing file is kept.
        const bool refused = probe >= 0 && connect(probe, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 &&
            errno == ECONNREFUSED;
        if (probe >= 0) close(probe);
        if (!refused) {
            *error = "control socket " + path + " is in use by another program";
            return false;
        }
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The owner's tool: nobody else changes the devices, not even between bind and chmod.
    const mode_t oldMask = umask(0177);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    // bind's errno is saved before umask runs, so the message can report bind's error or, if bind
    // succeeded, listen's.
    const int bindErrno = errno;
    umask(oldMask);
    if (!bound || listen(fd, 4) != 0) {
        *error = "cannot listen on control socket " + path + ": " + strerror(bound ? errno : bindErrno);
        if (fd >= 0) close(fd);
        return false;
    }
    // Sets the owner-only mode explicitly after listen, in addition to the umask.
    chmod(path.c_str(), 0600);
    unixListener_ = fd;
    unixPath_ = path;
    server_.watch(fd, [this] {
        // The listener is nonblocking, so this loop accepts every pending connection and stops at
        // the first failure (EAGAIN when none are left). Each client gets its own buffer and its
        // replies go back on its own socket.
        for (;;) {
            const int c = accept4(unixListener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) break;
            buffers_[c];
            server_.watch(c, [this, c] { readFrom(c, c); });
        }
    });
    return true;
}

void Control::readFrom(int fd, int replyFd)
{
    char buf[1024];
    // One read per readiness notification, at most 1024 bytes; any further bytes arrive on the
    // next call.
    const ssize_t n = read(fd, buf, sizeof buf);
    // End of file or a hard error ends the source: it is unwatched, its buffer is dropped and,
    // unless it is stdin, closed. EAGAIN and EINTR simply wait for the next notification.
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        server_.unwatch(fd);
        buffers_.erase(fd);
        if (fd != STDIN_FILENO) close(fd);
        return;
    }
    LineBuffer &b = buffers_[fd];
    std::vector<std::pair<std::string, bool>> lines;  // a line, and whether it was too long
    // Complete lines are collected first and executed afterwards. Text after the last newline
    // stays in the buffer for the next read. A line over kMaxLine keeps only its first 4096
    // characters and is flagged, then answered with an error instead of being executed.
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c != '\n') {
            if (b.text.size() < kMaxLine)
                b.text.push_back(c);
            else
                b.tooLong = true;  // the rest of this line is dropped
            continue;
        }
        lines.emplace_back(b.text, b.tooLong);
        b.text.clear();
        b.tooLong = false;
    }
    for (auto &[line, tooLong] : lines) {
        // A trailing CR is stripped, so CRLF clients work.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines get no reply, but an over-long line of blanks still gets the length error.
        if (!tooLong && line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string reply =
            (tooLong ? "error: line longer than " + std::to_string(kMaxLine) + " characters"
                     : execute(line)) +
            "\n";
        // Loops over partial writes. On a nonblocking client socket, a full buffer or a closed
        // peer ends the loop and the rest of this reply is dropped.
        size_t done = 0;
        while (done < reply.size()) {
            const ssize_t w = write(replyFd, reply.data() + done, reply.size() - done);
            if (w <= 0) break;
            done += static_cast<size_t>(w);
        }
    }
}

// token still carries its '@'. A number from 1 to the device count is taken as a 1-based index
// first; only otherwise is it matched against serials. So with three devices, "@2" means the
// second device even if some device has serial 2, and a serial match may return several devices.
std::vector<Device *> Control::select(const std::string &token, std::string *error)
{
    std::vector<Device *> out;
    const std::string id = token.substr(1);
    if (id == "all") {
        for (auto &d : devices_) out.push_back(d.get());
        return out;
    }
    long long v = 0;
    // The upper bound allows any 32-bit serial.
    if (!toInt(id, 0, 4294967295LL, &v)) {
        *error = "\"" + token + "\" is not @INDEX, @SERIAL or @all";
        return out;
    }
    if (v >= 1 && v <= static_cast<long long>(devices_.size()))
        out.push_back(devices_[static_cast<size_t>(v - 1)].get());
    else
        for (auto &d : devices_)
            if (d->spec().serial == v) out.push_back(d.get());
    if (out.empty()) *error = "no device " + token;
    return out;
}

std::string Control::execute(const std::string &line)
{
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    // Commands without @DEV act on the first device.
    std::vector<Device *> targets {devices_.front().get()};
    bool chosen = false;
    // An @ word counts only as the first argument and only when it is longer than "@" alone.
    // chosen records that a choice was made, so that status can filter by it.
    if (!args.empty() && args[0].size() > 1 && args[0][0] == '@') {
        chosen = true;
        std::string why;
        targets = select(args[0], &why);
        if (targets.empty()) return "error: " + why;
        args.erase(args.begin());
    }
    auto usage = [&](const char *form) { return std::string("error: usage: ") + form; };

    if (cmd == "help") return std::string("ok ") + kHelp;
    // Asks the server to stop; the reply is still written before the loop ends.
    if (cmd == "quit" || cmd == "stop") {
        server_.stop();
        return "ok stopping";
    }
    if (cmd == "status") {
        std::ostringstream o;
        o << "ok";
        for (const auto &d : devices_) {
            // Without @DEV, status lists every device, not just the default target.
            if (chosen && std::find(targets.begin(), targets.end(), d.get()) == targets.end()) continue;
            o << " | device " << d->index() << " serial " << d->spec().serial << " address " << d->address()
              << " measurements " << d->recordCount(JournalKind::Measurements) << " events "
              << d->recordCount(JournalKind::Events) << " switches " << d->recordCount(JournalKind::Switches)
              << " oscillograms " << d->recordCount(JournalKind::Oscillograms) << " silent "
              << (d->silent ? "on" : "off") << " connections " << server_.connectionCount(d.get())
              << " requests " << d->requests;
        }
        return o.str();
    }
    if (cmd == "add-records" || cmd == "add") {
        long long n = 0;
        // Exactly two words are required; a wrong count leaves kind empty, so args[1] is never
        // read. The reply gives each target's new count, which addRecords may stop at 65535.
        const auto kind = args.size() == 2 ? journalKindFromName(args[0]) : std::nullopt;
        if (!kind || !toInt(args[1], 1, 65535, &n))
            return usage("add-records [@DEV] measurements|events|switches|oscillograms N (1..65535)");
        std::ostringstream o;
        o << "ok";
        for (Device *d : targets)
            o << " " << journalKindName(*kind) << " " << d->addRecords(*kind, static_cast<int>(n));
        return o.str();
    }
    if (cmd == "clear") {
        if (args.size() != 1) return usage("clear [@DEV] measurements|events|switches|oscillograms|all");
        std::vector<JournalKind> kinds;
        if (args[0] == "all")
            kinds = {JournalKind::Measurements, JournalKind::Events, JournalKind::Switches,
                JournalKind::Oscillograms};
        else if (auto k = journalKindFromName(args[0]))
            kinds = {*k};
        else
            return usage("clear [@DEV] measurements|events|switches|oscillograms|all");
        // "all" clears the four journals of each target in order; each clear also resets that
        // journal's selected record.
        for (Device *d : targets)
            for (JournalKind k : kinds) d->clearJournal(k);
        return "ok cleared";
    }
    if (cmd == "alarm" || cmd == "warning" || cmd == "selfdiag" || cmd == "silent") {
        // Exactly one on/off word; the same parse serves all four flag commands.
        const auto on = args.size() == 1 ? onOff(args[0]) : std::nullopt;
        if (!on) return usage((cmd + " [@DEV] on|off").c_str());
        for (Device *d : targets) {
            if (cmd == "alarm")
                d->setAlarm(*on);
            else if (cmd == "warning")
                d->setWarning(*on);
            else if (cmd == "selfdiag")
                d->setSelfDiagnosisFault(*on);
            else
                d->silent = *on;
        }
        return "ok " + cmd + (*on ? " on" : " off");
    }
    if (cmd == "drop") {
        int n = 0;
        // Sums the connections dropped across all targets.
        for (Device *d : targets) n += server_.dropConnections(d);
        return "ok dropped " + std::to_string(n);
    }
    if (cmd == "set") {
        long long r = 0, v = 0;
        // REG must lie inside the register map and VALUE must fit 16 bits.
        if (args.size() != 2 || !toInt(args[0], 0, reg::kMapSize - 1, &r) || !toInt(args[1], 0, 65535, &v))
            return usage("set [@DEV] REG VALUE (REG 0..5999, VALUE 0..65535)");
        // setRegister also pins clock and main-window registers, so the value survives the refresh
        // done on reads.
        for (Device *d : targets) d->setRegister(static_cast<int>(r), static_cast<uint16_t>(v));
        return "ok";
    }
    if (cmd == "pin") {
        long long r = 0, v = 0;
        if (args.size() != 2 || !toInt(args[0], 0, reg::kMapSize - 1, &r) || !toInt(args[1], 0, 65535, &v))
            return usage("pin [@DEV] REG VALUE (REG 0..5999, VALUE 0..65535)");
        for (Device *d : targets) d->pinRegister(static_cast<int>(r), static_cast<uint16_t>(v));
        return "ok";
    }
    if (cmd == "unpin") {
        long long r = 0;
        if (args.size() != 1 || !toInt(args[0], 0, reg::kMapSize - 1, &r)) return usage("unpin [@DEV] REG");
        for (Device *d : targets) d->unpinRegister(static_cast<int>(r));
        return "ok";
    }
    if (cmd == "get") {
        long long r = 0, n = 1;
        // COUNT defaults to 1 and is limited to 1..125, and REG + COUNT must stay inside the map;
        // for example, "get 4000 3" reads 4000, 4001 and 4002.
        if (args.empty() || args.size() > 2 || !toInt(args[0], 0, reg::kMapSize - 1, &r) ||
            (args.size() == 2 && !toInt(args[1], 1, 125, &n)) || r + n > reg::kMapSize)
            return usage("get [@DEV] REG [COUNT 1..125]");
        std::ostringstream o;
        o << "ok";
        for (Device *d : targets) {
            // Refreshes the clock and live values and applies pins first, so the reply matches
            // what a Modbus read would return.
            d->prepareRead(static_cast<int>(r), static_cast<int>(n));
            for (long long i = 0; i < n; ++i) o << " " << d->reg(static_cast<int>(r + i));
        }
        return o.str();
    }
    if (cmd == "fault") {
        // The JSON is cut from the first '{' in the raw line, not from the split words, so it may
        // contain spaces. The @DEV word before it was already consumed.
        const auto brace = line.find('{');
        if (brace == std::string::npos) return usage("fault [@DEV] {\"action\": \"silence\", ...}");
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(brace)), &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isObject())
            return "error: fault rule is not a JSON object: " + pe.errorString().toStdString();
        std::string why;
        const auto rule = parseFaultRule(doc.object(), &why);
        if (!rule) return "error: " + why;
        // Each target gets its own copy of the rule, appended after its existing rules.
        for (Device *d : targets) d->faults.push_back(*rule);
        return "ok fault added";
    }
    if (cmd == "faults") {
        if (args.size() != 1 || args[0] != "clear") return usage("faults [@DEV] clear");
        for (Device *d : targets) d->faults.clear();
        return "ok faults cleared";
    }
    return "error: unknown command \"" + cmd + "\"; " + kHelp;
}

}  // namespace sim
