#pragma once
// ktzrpn-cli's configuration actions, on a link the caller has opened:
//   config read [--json]   both blocks and the firmware name; --json gives
//                          {"device": {...}, "control": {..., "Drives": [{"Drive": 1, ...}, ...]}}
//                          by field name
//   config write FILE|-    the same JSON (either block, any subset of fields; a field left out
//                          keeps the device's value); every value is converted before anything
//                          is sent, and each block written is read back and compared.
// With --json standard output carries one object: {"ok":true,"device":...,"control":...}
// for read (write takes it back as it is), {"ok":true,"written":[...]} for write.
#include <QStringList>

#include <functional>

class CliOutput;
class RequestEngine;

// How the caller reports failures; both return the exit status.
struct ConfigCliReport {
    // kind: usage, file, value, mismatch
    std::function<int(const QString &kind, const QString &message, int status)> fail;
    // The engine's request `what` got no accepted reply.
    std::function<int(const QString &what)> requestFailed;
};

// The reason the words after "config" are bad, or empty; checked before any link is opened.
QString configActionWordsError(const QStringList &words);

// `words` are those after "config". Exit status: 0 done; 1 no answer, or the device kept
// something else (the mismatch message); 2 bad arguments, file or value (the field is named;
// nothing is sent).
int runConfigCommand(const QStringList &words, const CliOutput &out, RequestEngine &engine, int address,
    int unit, const ConfigCliReport &report);
