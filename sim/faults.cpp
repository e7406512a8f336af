/*
 * Turns JSON fault descriptions into FaultRule values and picks, per request, which rule acts.
 * parseFaultRule rejects unknown keys, unknown actions and out-of-range integers, and leaves
 * FaultRule's defaults for any field the JSON omits. decideFault walks the rules in order and
 * counts matches in each rule's seen and acted fields, so the same rules vector has to be passed
 * on every request for after and times to work. faultActionName maps back through the same name
 * table the parser uses.
 */
#include "sim/faults.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

namespace sim {

namespace {

struct ActionName {
    const char *name;
    FaultAction action;
};

// Both parsing and faultActionName read this table, so a new action needs one entry here to be
// both accepted and named.
const ActionName kActions[] = {
    {"none", FaultAction::None},
    {"silence", FaultAction::Silence},
    {"exception", FaultAction::Exception},
    {"bad_crc", FaultAction::BadCrc},
    {"truncate", FaultAction::Truncate},
    {"split", FaultAction::Split},
    {"drop", FaultAction::Drop},
};

// Returns true and leaves *out untouched when the key is absent, so the rule's default stands; the
// bounds lo..hi are inclusive.
bool readInt(const QJsonObject &o, const char *key, int lo, int hi, int *out, std::string *error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    // Casting to long long and back keeps 3.0 equal but turns 2.5 into 2, which differs, so
    // fractions fail; non-numbers fail isDouble.
    if (!v.isDouble() || v.toDouble() != static_cast<double>(static_cast<long long>(v.toDouble()))) {
        *error = std::string("fault field \"") + key + "\" must be an integer";
        return false;
    }
    const long long n = static_cast<long long>(v.toDouble());
    if (n < lo || n > hi) {
        *error = std::string("fault field \"") + key + "\" must lie in " + std::to_string(lo) + ".." +
            std::to_string(hi);
        return false;
    }
    *out = static_cast<int>(n);
    return true;
}

}  // namespace

const char *faultActionName(FaultAction a)
{
    for (const auto &n : kActions)
        if (n.action == a) return n.name;
    // Reached only for an action that has no entry in kActions.
    return "?";
}

std::optional<FaultRule> parseFaultRule(const QJsonObject &o, std::string *error)
{
    // Any key outside this list fails the whole rule, so a misspelled field is reported rather
    // than silently ignored.
    static const QStringList known = {"action", "function", "start", "covers", "link", "after", "times",
        "code", "bytes", "chunk", "pieces", "pause_ms", "delay_ms"};
    for (const QString &key : o.keys()) {
        if (!known.contains(key)) {
            *error = "unknown fault field \"" + key.toStdString() + "\"";
            return std::nullopt;
        }
    }
    FaultRule r;
    // A missing action means none, which still answers normally but lets delay_ms apply.
    const QString action = o.value("action").toString("none");
    bool found = false;
    for (const auto &n : kActions) {
        if (action == QLatin1String(n.name)) {
            r.action = n.action;
            found = true;
        }
    }
    if (!found) {
        *error = "unknown fault action \"" + action.toStdString() +
            "\" (none, silence, exception, bad_crc, truncate, split, drop)";
        return std::nullopt;
    }
    const QJsonValue link = o.value("link");
    if (!link.isUndefined()) {
        // Stored as 0 or 1, the encoding decideFault compares against; an absent link keeps -1,
        // matching both links.
        if (link.toString() == "tcp")
            r.link = 0;
        else if (link.toString() == "rtu")
            r.link = 1;
        else {
            *error = "fault field \"link\" must be \"tcp\" or \"rtu\"";
            return std::nullopt;
        }
    }
    // The chain stops at the first failing field, so *error names only that one.
    if (!readInt(o, "function", 1, 127, &r.function, error) ||
        !readInt(o, "start", 0, 65535, &r.start, error) ||
        !readInt(o, "covers", 0, 65535, &r.covers, error) ||
        !readInt(o, "after", 0, 1000000000, &r.after, error) ||
        !readInt(o, "times", -1, 1000000000, &r.times, error) ||
        !readInt(o, "code", 1, 255, &r.code, error) || !readInt(o, "bytes", 0, 300, &r.bytes, error) ||
        !readInt(o, "chunk", 1, 300, &r.chunk, error) ||
        !readInt(o, "pause_ms", 0, 60000, &r.pauseMs, error) ||
        !readInt(o, "delay_ms", 0, 600000, &r.delayMs, error))
        return std::nullopt;
    const QJsonValue pieces = o.value("pieces");
    if (!pieces.isUndefined()) {
        if (!pieces.isArray()) {
            *error = "fault field \"pieces\" must be a list of piece sizes";
            return std::nullopt;
        }
        for (const QJsonValue &v : pieces.toArray()) {
            const int n = v.toInt(0);
            // Each size must be a whole number 1..300; comparing n back against the double rejects
            // fractional sizes.
            if (!v.isDouble() || n < 1 || n > 300 || n != v.toDouble()) {
                *error = "fault field \"pieces\" holds sizes 1..300";
                return std::nullopt;
            }
            r.pieces.push_back(n);
        }
    }
    return r;
}

FaultDecision decideFault(std::vector<FaultRule> &rules, const Request &q)
{
    for (FaultRule &r : rules) {
        // Unset filters (function 0, start, covers and link -1) match anything. covers matches
        // when start <= covers < start + count: covers 105 matches a request at 100 for 10
        // registers but not one for 5.
        if (r.function && r.function != q.function) continue;
        if (r.start >= 0 && r.start != q.start) continue;
        if (r.covers >= 0 && (r.covers < q.start || r.covers >= q.start + q.count)) continue;
        if (r.link >= 0 && r.link != (q.link == LinkKind::Rtu ? 1 : 0)) continue;
        // seen counts every match, including those answered normally; with after 2, matches 1 and
        // 2 pass through and the third is the first to act.
        ++r.seen;
        if (r.seen <= r.after) continue;
        // Once a rule's times is used up the loop goes on, so a later rule can still act on the
        // same request.
        if (r.times >= 0 && r.acted >= r.times) continue;
        ++r.acted;
        FaultDecision d;
        d.action = r.action;
        d.code = r.code;
        d.bytes = r.bytes;
        d.chunk = r.chunk;
        d.pieces = r.pieces;
        d.pauseMs = r.pauseMs;
        d.delayMs = r.delayMs;
        return d;
    }
    // No rule acted: a None decision with zero delay.
    return {};
}

}  // namespace sim
