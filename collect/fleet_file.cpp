/*
 * Parses a fleet description from JSON text into a Fleet and refuses the whole file at the first
 * fault, returning a message that says where the fault lies. parseFleet checks the top-level keys,
 * then each device through parseDevice, then the journals, clock and mqtt sections. parseDevice
 * uses unknownKeys to refuse unexpected keys and wholeIn to check whole numbers against a range.
 * The result is written to *fleet only after every check passes, so a failed parse leaves the
 * caller's Fleet as it was. An empty returned string means success.
 */
#include "collect/fleet_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {
constexpr int kMaxAddress = 247;
constexpr int kMaxUnit = 255;
// "baud" must be one of these exact rates. The 1..4000000 range given to wholeIn only bounds the
// value before it is looked up here.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Checks keys in the object's iteration order and names only the first unknown key.
QString unknownKeys(const QJsonObject &o, const QSet<QString> &known)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key())) return QStringLiteral("unknown key \"%1\"").arg(it.key());
    return QString();
}

// A whole number in lo..hi, or nullopt.
std::optional<qint64> wholeIn(const QJsonValue &v, qint64 lo, qint64 hi)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // The round trip through qint64 refuses fractions: 2.5 becomes 2, which differs from 2.5, so
    // the result is nullopt, while 9600.0 passes. A JSON string such as "9600" already fails the
    // isDouble check.
    if (d != double(qint64(d)) || d < double(lo) || d > double(hi)) return std::nullopt;
    return qint64(d);
}

QString parseDevice(const QJsonObject &o, FleetDevice *d)
{
    if (const QString why = unknownKeys(
            o, {"name", "tcp", "unit", "serial", "baud", "parity", "address", "serial_number", "station"});
        !why.isEmpty())
        return why;
    // "name" may be absent, in which case it is empty and parseFleet fills it in later. It is set
    // before the later checks, so an error message can already show it.
    if (o.contains("name") && !o.value("name").isString()) return QStringLiteral("\"name\" is not a text");
    d->name = o.value("name").toString();
    if (o.contains("station") && (!o.value("station").isString() || o.value("station").toString().isEmpty()))
        return QStringLiteral("\"station\" is not a text");
    d->station = o.value("station").toString();
    const bool tcp = o.contains("tcp"), serial = o.contains("serial");
    // Exactly one of "tcp" and "serial" must be present; having both or neither is refused.
    if (tcp == serial) return QStringLiteral("needs either \"tcp\" or \"serial\"");
    if (tcp) {
        for (const char *k : {"baud", "parity", "address"})
            if (o.contains(k)) return QStringLiteral("\"%1\" belongs to a serial device").arg(k);
        const QString hp = o.value("tcp").toString();
        const int colon = hp.lastIndexOf(QLatin1Char(':'));
        bool ok = false;
        const uint port = colon > 0 ? hp.mid(colon + 1).toUInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535)
            return QStringLiteral("\"tcp\" is not HOST:PORT: \"%1\"").arg(hp);
        d->host = hp.left(colon);
        d->port = quint16(port);
        // Without "unit", d->unit keeps the value FleetDevice starts with.
        if (o.contains("unit")) {
            const auto u = wholeIn(o.value("unit"), 0, kMaxUnit);
            if (!u) return QStringLiteral("\"unit\" is not 0..%1").arg(kMaxUnit);
            d->unit = int(*u);
        }
    } else {
        if (o.contains("unit")) return QStringLiteral("\"unit\" belongs to a TCP device");
        d->serialPath = o.value("serial").toString();
        if (d->serialPath.isEmpty()) return QStringLiteral("\"serial\" is not a port path");
        if (o.contains("baud")) {
            const auto b = wholeIn(o.value("baud"), 1, 4000000);
            if (!b ||
                std::find(std::begin(kBaudRates), std::end(kBaudRates), int(*b)) == std::end(kBaudRates))
                return QStringLiteral("\"baud\" is not one of 1200..115200");
            d->baud = int(*b);
        }
        if (o.contains("parity")) {
            // A "parity" value that is not text reads as empty and falls through to the refusal.
            const QString p = o.value("parity").toString();
            if (p == QLatin1String("none"))
                d->parity = 'N';
            else if (p == QLatin1String("even"))
                d->parity = 'E';
            else if (p == QLatin1String("odd"))
                d->parity = 'O';
            else
                return QStringLiteral("\"parity\" is not none, even or odd");
        }
        // "address" is required: when it is missing, the undefined value is not a double, so
        // wholeIn returns nullopt.
        const auto a = wholeIn(o.value("address"), 1, kMaxAddress);
        if (!a) return QStringLiteral("\"address\" is not 1..%1").arg(kMaxAddress);
        d->address = int(*a);
    }
    if (o.contains("serial_number")) {
        const auto n = wholeIn(o.value("serial_number"), 0, 4294967295LL);
        if (!n) return QStringLiteral("\"serial_number\" is not 0..4294967295");
        d->serialNumber = quint32(*n);
    }
    return QString();
}
}  // namespace

QString parseFleet(const QByteArray &text, Fleet *fleet)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError)
        return QStringLiteral("not JSON at offset %1: %2").arg(err.offset).arg(err.errorString());
    if (!doc.isObject()) return QStringLiteral("the file is not a JSON object");
    const QJsonObject top = doc.object();
    if (const QString why = unknownKeys(top, {"devices", "journals", "clock", "mqtt"}); !why.isEmpty())
        return why;
    Fleet f;
    // A missing or non-array "devices" key becomes an empty array through toArray, so it is
    // reported as listing no device.
    const QJsonArray devices = top.value("devices").toArray();
    if (devices.isEmpty()) return QStringLiteral("\"devices\" lists no device");
    QSet<QString> names;
    for (int i = 0; i < devices.size(); ++i) {
        FleetDevice d;
        const QString where = QStringLiteral("devices[%1]").arg(i);
        if (!devices[i].isObject()) return where + QStringLiteral(": not an object");
        // The error is prefixed with the device's position and its name if one was read, for
        // example "devices[2] (pump): "unit" is not 0..255".
        if (const QString why = parseDevice(devices[i].toObject(), &d); !why.isEmpty())
            return where + (d.name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(d.name)) +
                QStringLiteral(": ") + why;
        // Default names: a serial device gets "PATH#ADDRESS", a TCP device with unit 1 gets
        // "HOST:PORT", and any other unit gets "HOST:PORT#UNIT", for example "plc:502#7".
        if (d.name.isEmpty())
            d.name = !d.tcp() ? QStringLiteral("%1#%2").arg(d.serialPath).arg(d.address)
                : d.unit == 1 ? QStringLiteral("%1:%2").arg(d.host).arg(d.port)
                              : QStringLiteral("%1:%2#%3").arg(d.host).arg(d.port).arg(d.unit);
        // Generated names count too, so a given name equal to another device's generated name is
        // refused.
        if (names.contains(d.name)) return where + QStringLiteral(": the name \"%1\" is taken").arg(d.name);
        names.insert(d.name);
        // Devices sharing a serial port must use one baud rate and parity and distinct addresses.
        // Each device is compared with every earlier one, which covers every pair.
        for (const FleetDevice &other : f.devices)
            if (!d.tcp() && !other.tcp() && other.serialPath == d.serialPath &&
                (other.address == d.address || other.baud != d.baud || other.parity != d.parity))
                return where +
                    QStringLiteral(" (%1): shares %2 with %3 at another speed or the same address")
                        .arg(d.name, d.serialPath, other.name);
        f.devices.append(d);
    }
    if (top.contains("journals")) {
        if (!top.value("journals").isArray()) return QStringLiteral("\"journals\" is not a list");
        // Oscillograms is matched by its own name first; every other name goes through
        // journalFromName. A name listed twice is kept once, in first-seen order.
        for (const QJsonValue &v : top.value("journals").toArray()) {
            const QString name = v.toString();
            const auto kind = name == journalName(Journal::Oscillograms)
                ? std::optional(Journal::Oscillograms)
                : journalFromName(name);
            if (!kind)
                return QStringLiteral("journals: unknown journal \"%1\"").arg(v.toVariant().toString());
            if (!f.journals.contains(*kind)) f.journals.append(*kind);
        }
    } else {
        // Without "journals", every record journal of kRecordJournals is collected, followed by
        // Oscillograms.
        f.journals = {std::begin(kRecordJournals), std::end(kRecordJournals)};
        f.journals.append(Journal::Oscillograms);
    }
    if (top.contains("clock")) {
        if (!top.value("clock").isObject()) return QStringLiteral("\"clock\" is not an object");
        const QJsonObject c = top.value("clock").toObject();
        if (const QString why = unknownKeys(c, {"max_drift_s", "set"}); !why.isEmpty())
            return QStringLiteral("clock: ") + why;
        // Any "clock" object, even an empty {}, turns clock checking on.
        f.clock.enabled = true;
        if (c.contains("max_drift_s")) {
            const auto s = wholeIn(c.value("max_drift_s"), 0, 86400);
            if (!s) return QStringLiteral("clock: \"max_drift_s\" is not 0..86400");
            f.clock.maxDriftS = int(*s);
        }
        if (c.contains("set")) {
            if (!c.value("set").isBool()) return QStringLiteral("clock: \"set\" is not true or false");
            f.clock.set = c.value("set").toBool();
        }
    }
    if (top.contains("mqtt")) {
        if (!top.value("mqtt").isObject()) return QStringLiteral("\"mqtt\" is not an object");
        MqttSettings m;
        // MQTT settings are parsed into a local object and kept only when parseMqttObject reports
        // no fault.
        if (const QString why = parseMqttObject(top.value("mqtt").toObject(), &m); !why.isEmpty())
            return QStringLiteral("mqtt: ") + why;
        f.mqtt = m;
    }
    *fleet = f;
    return QString();
}
