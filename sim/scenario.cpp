/*
 * Reads a JSON scenario into a Scenario of DeviceSpec values, checking each field and reporting
 * the first problem with its dotted path. loadScenario opens and size-checks the file,
 * parseScenario checks the top level and the device list, and parseDevice with its helpers fills
 * each DeviceSpec. Each device starts from defaultDevice of its index, so absent fields keep their
 * defaults. Reader wraps one JSON object and one error string, and each nested Reader shares that
 * string and extends the path. Named config and signalization fields are written into the device's
 * register map, then explicit "registers" entries are written over them.
 */
#include "sim/scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <set>

#include "sim/registers.h"

namespace sim {

namespace {

bool parseIPv4(const std::string &text, uint32_t *out)
{
    in_addr a {};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    *out = ntohl(a.s_addr);
    return true;
}

// Small reader that remembers where in the file it is, for messages such as
// "devices[1].journals.events.count must be an integer in 0..65535".
class Reader
{
public:
    // The error string is shared with the parent Reader, so a failure anywhere in the tree lands
    // in the caller's message.
    Reader(const QJsonObject &o, std::string path, std::string *error)
        : o_(o), path_(std::move(path)), error_(error)
    { }

    // Any key outside the list fails, so a misspelt field is an error instead of being ignored
    // silently.
    bool known(std::initializer_list<const char *> keys)
    {
        for (const QString &k : o_.keys()) {
            bool ok = false;
            for (const char *n : keys) ok = ok || k == QLatin1String(n);
            if (!ok) return fail(where(k) + " is not a known field");
        }
        return true;
    }
    bool has(const char *key) const { return o_.contains(QLatin1String(key)); }
    QJsonValue value(const char *key) const { return o_.value(QLatin1String(key)); }
    // At the top level the path is empty and the bare key is returned; inside,
    // "devices[1].journals" and "events" give "devices[1].journals.events".
    std::string where(const QString &key) const
    {
        return (path_.empty() ? "" : path_ + ".") + key.toStdString();
    }
    std::string where(const char *key) const { return where(QString::fromLatin1(key)); }

    // An absent key succeeds and leaves *out unchanged. Otherwise the value must be a JSON number
    // with no fraction inside lo..hi, so 3.0 passes but 2.5 or "3" fail.
    bool integer(const char *key, long long lo, long long hi, long long *out)
    {
        if (!has(key)) return true;
        const QJsonValue v = value(key);
        const double d = v.toDouble();
        if (!v.isDouble() || d != static_cast<double>(static_cast<long long>(d)) || d < lo || d > hi)
            return fail(
                where(key) + " must be an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
        *out = static_cast<long long>(d);
        return true;
    }
    // v starts from the current *out, so an absent key keeps the field's default; the cast back
    // happens only after the range check, so lo..hi must fit T.
    template<typename T>
    bool integer(const char *key, long long lo, long long hi, T *out)
    {
        long long v = static_cast<long long>(*out);
        if (!integer(key, lo, hi, &v)) return false;
        *out = static_cast<T>(v);
        return true;
    }
    bool boolean(const char *key, bool *out)
    {
        if (!has(key)) return true;
        if (!value(key).isBool()) return fail(where(key) + " must be true or false");
        *out = value(key).toBool();
        return true;
    }
    bool text(const char *key, QString *out)
    {
        if (!has(key)) return true;
        if (!value(key).isString()) return fail(where(key) + " must be a text");
        *out = value(key).toString();
        return true;
    }
    // Unlike the other readers, a missing key fails here, so callers test has() first when the
    // object is optional.
    bool object(const char *key, QJsonObject *out)
    {
        if (!value(key).isObject()) return fail(where(key) + " must be an object");
        *out = value(key).toObject();
        return true;
    }
    // Elements are appended without clearing *out, so a caller reusing one vector clears it
    // between keys.
    bool intList(const char *key, int lo, int hi, std::vector<int> *out)
    {
        if (!has(key)) return true;
        if (!value(key).isArray()) return fail(where(key) + " must be a list of integers");
        for (const QJsonValue &v : value(key).toArray()) {
            const double d = v.toDouble();
            if (!v.isDouble() || d != static_cast<double>(static_cast<int>(d)) || d < lo || d > hi)
                return fail(
                    where(key) + " must hold integers in " + std::to_string(lo) + ".." + std::to_string(hi));
            out->push_back(static_cast<int>(d));
        }
        return true;
    }
    bool fail(const std::string &message)
    {
        *error_ = message;
        return false;
    }
    std::string *error() const { return error_; }

private:
    QJsonObject o_;
    std::string path_;
    std::string *error_;
};

// An absent key or an empty text leaves *out unchanged. The parsed date and time are kept as
// written and marked UTC, so journal stamps fall on the clock face the scenario shows.
bool parseDateTime(Reader &r, const char *key, QDateTime *out)
{
    QString s;
    if (!r.text(key, &s)) return false;
    if (s.isEmpty()) return true;
    QDateTime t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) return r.fail(r.where(key) + " must be a date and time like 2025-03-01T12:00:00");
    *out = QDateTime(t.date(), t.time(), Qt::UTC);
    return true;
}

// A bare number is short for {"count": n}. In the object form the chain runs left to right, so
// count is read first and bounds the lists: with count 50, flash_errors takes 1..50 and
// duplicate_stamps 2..50.
bool parseJournal(Reader &parent, const char *key, JournalSpec *js)
{
    if (!parent.has(key)) return true;
    if (parent.value(key).isDouble()) {
        return parent.integer(key, 0, 65535, &js->count);
    }
    QJsonObject o;
    if (!parent.object(key, &o)) return false;
    Reader r(o, parent.where(key), parent.error());
    if (!r.known({"count", "flash_errors", "duplicate_stamps", "start", "interval_s"}) ||
        !r.integer("count", 0, 65535, &js->count) ||
        !r.intList("flash_errors", 1, js->count, &js->flashErrors) ||
        !r.intList("duplicate_stamps", 2, js->count, &js->duplicateStamps) ||
        !parseDateTime(r, "start", &js->start) || !r.integer("interval_s", 1, 10000000, &js->intervalSeconds))
        return false;
    return true;
}

bool parseAddress4(Reader &r, const char *key, int firstReg, std::map<int, uint16_t> *regs)
{
    QString s;
    if (!r.text(key, &s)) return false;
    uint32_t v = 0;
    if (!parseIPv4(s.toStdString(), &v)) return r.fail(r.where(key) + " must be a dotted IPv4 address");
    // stored last byte first
    for (int i = 0; i < 4; ++i) (*regs)[firstReg + i] = static_cast<uint16_t>((v >> (8 * i)) & 0xFF);
    return true;
}

// Each named field writes only its own registers; fields that are absent leave the device's
// registers as they were.
bool parseConfig(Reader &parent, DeviceSpec *d)
{
    if (!parent.has("config")) return true;
    QJsonObject o;
    if (!parent.object("config", &o)) return false;
    Reader r(o, parent.where("config"), parent.error());
    if (!r.known(
            {"modbus_address", "rs485_speed", "parity", "summer_time", "ip", "mask", "mac", "port", "dhcp",
                "drives_number", "phase_number", "block_sensor", "air_sensor", "taps", "current_coeff_x10"}))
        return false;
    auto &regs = d->registers;
    long long v = -1;
    bool b = false;
    if (r.has("modbus_address")) {
        if (!r.integer("modbus_address", 1, 247, &v)) return false;
        regs[804] = static_cast<uint16_t>(v);
    }
    if (r.has("rs485_speed")) {
        if (!r.integer("rs485_speed", 1, 4000000, &v)) return false;
        // The speed is split across two words, high in 805 and low in 806: 115200 gives 1 and
        // 49664.
        regs[805] = static_cast<uint16_t>(v >> 16);
        regs[806] = static_cast<uint16_t>(v & 0xFFFF);
    }
    if (r.has("parity")) {
        if (!r.integer("parity", 0, 2, &v)) return false;
        regs[807] = static_cast<uint16_t>(v);
    }
    if (r.has("summer_time")) {
        if (!r.boolean("summer_time", &b)) return false;
        regs[803] = b;
    }
    if (r.has("dhcp")) {
        if (!r.boolean("dhcp", &b)) return false;
        regs[825] = b;
    }
    if (r.has("ip") && !parseAddress4(r, "ip", 816, &regs)) return false;
    if (r.has("mask") && !parseAddress4(r, "mask", 820, &regs)) return false;
    if (r.has("mac")) {
        QString s;
        if (!r.text("mac", &s)) return false;
        // Leftmost byte goes into 815 and the last into 810, so "00:E5:72:00:00:01" gives
        // 815=0x00, 814=0xE5 and 810=0x01.
        const QStringList parts = s.split(':');
        bool ok = parts.size() == 6;
        for (int i = 0; ok && i < 6; ++i) {
            const uint byte = parts[i].toUInt(&ok, 16);
            ok = ok && byte < 256;
            regs[815 - i] = static_cast<uint16_t>(byte);  // byte 0 (leftmost) in 815
        }
        if (!ok) return r.fail(r.where("mac") + " must be six hex bytes like 00:E5:72:00:00:01");
    }
    if (r.has("port")) {
        if (!r.integer("port", 1, 65535, &v)) return false;
        regs[824] = static_cast<uint16_t>(v);
    }
    if (r.has("drives_number")) {
        if (!r.integer("drives_number", 1, 3, &v)) return false;
        regs[826] = static_cast<uint16_t>(v);
    }
    if (r.has("phase_number")) {
        // The range 1..3 is checked first, then 2 is refused, so only 1 or 3 reach register 827.
        if (!r.integer("phase_number", 1, 3, &v) || (v != 1 && v != 3))
            return r.fail(r.where("phase_number") + " must be 1 or 3");
        regs[827] = static_cast<uint16_t>(v);
    }
    // Bit 0 is the block sensor and bit 1 the air sensor. Register 828 is written only if either
    // is named, and then it is rebuilt from zero: only "air_sensor": true gives 828 = 2.
    uint16_t sensors = 0;
    bool anySensor = false;
    for (auto [key, bit] : {std::pair<const char *, int> {"block_sensor", 0}, {"air_sensor", 1}}) {
        if (r.has(key)) {
            if (!r.boolean(key, &b)) return false;
            anySensor = true;
            sensors |= static_cast<uint16_t>(b ? 1 << bit : 0);
        }
    }
    if (anySensor) regs[828] = sensors;
    if (r.has("taps")) {
        if (!r.integer("taps", 2, 50, &v)) return false;
        // The same tap count goes into word 2 of every drive block: registers 831, 861 and 891.
        for (int drive = 0; drive < 3; ++drive)
            regs[reg::kDriveConfig + reg::kDriveConfigSize * drive + 2] = static_cast<uint16_t>(v);
    }
    if (r.has("current_coeff_x10")) {
        if (!r.integer("current_coeff_x10", 0, 65535, &v)) return false;
        regs[reg::kCurrentCoeff] = static_cast<uint16_t>(v);
    }
    return true;
}

// "words" sets all fourteen registers 16..29 first; named words that follow override single
// entries of it.
bool parseSignalization(Reader &parent, DeviceSpec *d)
{
    if (!parent.has("signalization")) return true;
    QJsonObject o;
    if (!parent.object("signalization", &o)) return false;
    Reader r(o, parent.where("signalization"), parent.error());
    if (!r.known({"words", "status", "self_diagnosis1", "self_diagnosis2", "phase_warnings",
            "drive_warnings_a", "drive_warnings_b", "alarm", "drive_alarms"}))
        return false;
    auto &regs = d->registers;
    std::vector<int> list;
    if (r.has("words")) {
        if (!r.intList("words", 0, 65535, &list)) return false;
        if (list.size() != reg::kSignalizationCount)
            return r.fail(r.where("words") + " must hold 14 words (registers 16..29)");
        for (int i = 0; i < reg::kSignalizationCount; ++i)
            regs[reg::kSignalization + i] = static_cast<uint16_t>(list[i]);
    }
    const std::pair<const char *, int> single[] = {{"status", 16}, {"self_diagnosis1", 17},
        {"self_diagnosis2", 18}, {"phase_warnings", 19}, {"alarm", 26}};
    for (auto [key, at] : single) {
        long long v = 0;
        if (r.has(key)) {
            if (!r.integer(key, 0, 65535, &v)) return false;
            regs[at] = static_cast<uint16_t>(v);
        }
    }
    // Each list fills three registers from its start with its step: drive_warnings_a goes to 20,
    // 22, 24; drive_warnings_b to 21, 23, 25; drive_alarms to 27, 28, 29.
    const std::tuple<const char *, int, int> triple[] = {
        {"drive_warnings_a", 20, 2}, {"drive_warnings_b", 21, 2}, {"drive_alarms", 27, 1}};
    for (auto [key, at, step] : triple) {
        list.clear();
        if (!r.intList(key, 0, 65535, &list)) return false;
        // An absent key leaves the list empty and writes nothing; a present one must hold exactly
        // one word per drive.
        if (r.has(key) && list.size() != 3) return r.fail(r.where(key) + " must hold 3 words (drives 1..3)");
        for (size_t i = 0; i < list.size(); ++i)
            regs[at + step * static_cast<int>(i)] = static_cast<uint16_t>(list[i]);
    }
    return true;
}

// *d arrives already filled by defaultDevice, so only fields present in the JSON change it.
bool parseDevice(const QJsonValue &value, const std::string &path, DeviceSpec *d, std::string *error)
{
    if (!value.isObject()) {
        *error = path + " must be an object";
        return false;
    }
    Reader r(value.toObject(), path, error);
    if (!r.known({"name", "type", "serial", "protocol_version", "address", "tcp", "firmware_name", "clock",
            "journals", "oscillograms", "config", "signalization", "registers", "silent", "faults"}))
        return false;
    if (!r.text("name", &d->name) || !r.integer("type", 0, 65535, &d->type) ||
        !r.integer("serial", 0, 4294967295LL, &d->serial) || !r.integer("address", 1, 247, &d->address) ||
        !r.text("firmware_name", &d->firmwareName) || !r.boolean("silent", &d->silent) ||
        !r.integer("oscillograms", 0, 1000, &d->oscillograms))
        return false;
    // The length is counted in UTF-16 units of the QString and compared with the 36 firmware-name
    // registers.
    if (d->firmwareName.size() > reg::kFirmwareNameSize)
        return r.fail(r.where("firmware_name") + " is longer than 36 characters");
    if (r.has("protocol_version")) {
        const QJsonValue v = r.value("protocol_version");
        if (v.isString()) {
            // "1.04" -> 104
            const QStringList parts = v.toString().split('.');
            bool ok1 = false, ok2 = false;
            const int major = parts.value(0).toInt(&ok1);
            const int minor = parts.value(1).toInt(&ok2);
            // The minor part must have exactly two digits, so "1.4" is refused instead of being
            // read as 104 like "1.04".
            if (parts.size() != 2 || parts[1].size() != 2 || !ok1 || !ok2 || major < 0 || major > 655)
                return r.fail(r.where("protocol_version") + " must look like \"1.04\" or be 104");
            d->version = major * 100 + minor;
        } else if (!r.integer("protocol_version", 0, 65535, &d->version)) {
            return false;
        }
    }
    if (r.has("tcp")) {
        QString s;
        if (!r.text("tcp", &s)) return false;
        std::string why;
        d->tcp = parseEndpoint(s.toStdString(), &why);
        if (!d->tcp) return r.fail(r.where("tcp") + ": " + why);
    }
    if (r.has("clock")) {
        QString s;
        if (!r.text("clock", &s)) return false;
        // "now" leaves d->clock at its default; any other text must parse as a date and time.
        if (s != "now") {
            QDateTime t;
            if (!parseDateTime(r, "clock", &t)) return false;
            d->clock = t;
        }
    }
    if (r.has("journals")) {
        QJsonObject o;
        if (!r.object("journals", &o)) return false;
        Reader j(o, r.where("journals"), error);
        if (!j.known({"measurements", "events", "switches"}) ||
            !parseJournal(j, "measurements", &d->measurements) || !parseJournal(j, "events", &d->events) ||
            !parseJournal(j, "switches", &d->switches))
            return false;
    }
    if (r.has("registers")) {
        QJsonObject o;
        if (!r.object("registers", &o)) return false;
        // Keys are decimal register numbers, as in {"804": 7}; a key that is not a number in
        // 0..5999 fails.
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            const int at = it.key().toInt(&ok);
            const double v = it.value().toDouble(-1);
            if (!ok || at < 0 || at >= reg::kMapSize)
                return r.fail(r.where("registers") + ": \"" + it.key().toStdString() +
                    "\" is not a register number 0.." + std::to_string(reg::kMapSize - 1));
            if (!it.value().isDouble() || v < 0 || v > 65535 || v != static_cast<int>(v))
                return r.fail(
                    r.where("registers") + "." + it.key().toStdString() + " must be an integer in 0..65535");
            d->registers[at] = static_cast<uint16_t>(v);
        }
    }
    // named configuration and signalization go in after the raw registers would be odd:
    // keep the raw "registers" last by reapplying them
    const auto raw = d->registers;
    if (!parseConfig(r, d) || !parseSignalization(r, d)) return false;
    // With "registers": {"804": 5} and "config": {"modbus_address": 7}, the snapshot puts 804 back
    // to 5 after parseConfig wrote 7.
    for (const auto &[at, v] : raw) d->registers[at] = v;
    if (r.has("faults")) {
        if (!r.value("faults").isArray()) return r.fail(r.where("faults") + " must be a list of fault rules");
        int i = 0;
        for (const QJsonValue &f : r.value("faults").toArray()) {
            std::string why;
            // The list index goes into the path, so the message names the rule, as in
            // "devices[0].faults[2]: ...".
            const std::string at = r.where("faults") + "[" + std::to_string(i++) + "]";
            if (!f.isObject()) return r.fail(at + " must be an object");
            auto rule = parseFaultRule(f.toObject(), &why);
            if (!rule) return r.fail(at + ": " + why);
            d->faults.push_back(*rule);
        }
    }
    return true;
}

}  // namespace

std::optional<Endpoint> parseEndpoint(const std::string &text, std::string *error)
{
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        *error = "\"" + text + "\" is not HOST:PORT";
        return std::nullopt;
    }
    Endpoint e;
    e.host = text.substr(0, colon);
    uint32_t ip = 0;
    if (!parseIPv4(e.host, &ip)) {
        *error = "\"" + e.host + "\" is not an IPv4 address";
        return std::nullopt;
    }
    const std::string port = text.substr(colon + 1);
    // Up to five digits only, so stoi cannot overflow; 65536..99999 then fail the range test
    // below.
    bool ok = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (ok) e.port = std::stoi(port);
    if (!ok || e.port > 65535) {
        *error = "\"" + port + "\" is not a port number 0..65535";
        return std::nullopt;
    }
    return e;
}

// index is zero-based: index 0 gives "КТЗ-РПН 1" with serial 12255420 and address 1, and index 2
// gives serial 12255422 and address 3.
DeviceSpec defaultDevice(int index)
{
    DeviceSpec d;
    d.name = QStringLiteral("КТЗ-РПН %1").arg(index + 1);
    d.serial = 12255420u + static_cast<uint32_t>(index);
    d.address = 1 + index;
    d.measurements.count = 48;
    d.events.count = 36;
    d.switches.count = 30;
    d.oscillograms = 4;
    return d;
}

// Asking for 0 devices, as with no --tcp, still yields one device.
Scenario defaultScenario(int devices)
{
    Scenario s;
    for (int i = 0; i < std::max(1, devices); ++i) s.devices.push_back(defaultDevice(i));
    return s;
}

std::optional<Scenario> parseScenario(const QByteArray &json, std::string *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        const int line = json.left(pe.offset).count('\n') + 1;
        *error = "line " + std::to_string(line) + ": " + pe.errorString().toStdString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = "the scenario must be a JSON object";
        return std::nullopt;
    }
    Scenario s;
    Reader r(doc.object(), "", error);
    // Top-level fields that are absent keep the Scenario defaults; the command line may still
    // override them later.
    if (!r.known({"seed", "devices", "pty", "serial", "baud", "parity"}) ||
        !r.integer("seed", 0, 4294967295LL, &s.seed) || !r.boolean("pty", &s.pty) ||
        !r.integer("baud", 50, 4000000, &s.baud))
        return std::nullopt;
    QString text;
    if (!r.text("serial", &text)) return std::nullopt;
    s.serialPath = text.toStdString();
    text.clear();
    if (!r.text("parity", &text)) return std::nullopt;
    if (!text.isEmpty()) {
        if (text != "none" && text != "even" && text != "odd") {
            r.fail("parity must be \"none\", \"even\" or \"odd\"");
            return std::nullopt;
        }
        s.parity = text == "none" ? 'N' : text == "even" ? 'E' : 'O';
    }
    if (!r.value("devices").isArray() || r.value("devices").toArray().isEmpty()) {
        *error = "\"devices\" must be a non-empty list";
        return std::nullopt;
    }
    int i = 0;
    std::set<int> addresses;
    std::set<std::pair<std::string, int>> endpoints;
    for (const QJsonValue &v : r.value("devices").toArray()) {
        const std::string path = "devices[" + std::to_string(i) + "]";
        // Each device starts from the defaults of its position, so two devices without "address"
        // get 1 and 2.
        DeviceSpec d = defaultDevice(i);
        if (!parseDevice(v, path, &d, error)) return std::nullopt;
        if (!addresses.insert(d.address).second) {
            *error = path + ".address " + std::to_string(d.address) + " is used by another device";
            return std::nullopt;
        }
        // Endpoints must be unique, except that port 0 may repeat, since each such listener is
        // given its own free port.
        if (d.tcp && d.tcp->port != 0 && !endpoints.insert({d.tcp->host, d.tcp->port}).second) {
            *error = path + ".tcp is used by another device";
            return std::nullopt;
        }
        s.devices.push_back(d);
        ++i;
    }
    return s;
}

// O_NONBLOCK keeps the open from waiting on a FIFO with no writer; fstat then refuses anything but
// a regular file before a byte is read.
std::optional<Scenario> loadScenario(const QString &path, std::string *error)
{
    // A scenario is a few kilobytes: a FIFO, a device or a huge file is refused, never read.
    constexpr qint64 kMaxScenario = 16 * 1024 * 1024;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st { };
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxScenario) {
        ::close(fd);
        *error = S_ISREG(st.st_mode) ? "larger than 16 MB" : "not a regular file";
        return std::nullopt;
    }
    QFile f;
    // The descriptor is handed to QFile, which closes it, so the error paths below do not close it
    // again.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = f.errorString().toStdString();
        return std::nullopt;
    }
    const QByteArray text = f.readAll();
    // The size is checked again after reading, since the file can grow between fstat and readAll.
    if (text.size() > kMaxScenario) {
        *error = "larger than 16 MB";
        return std::nullopt;
    }
    return parseScenario(text, error);
}

}  // namespace sim
