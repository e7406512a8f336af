#pragma once
// ktzrpn-cli's configuration actions, on a link the caller has opened:
//   config read [--json]   both blocks and the firmware name; --json gives
//                          {"device": {...}, "control": {..., "Drive": [{...}, {...}, {...}]}}
//                          by field name
//   config write FILE      the same JSON (either block, any subset of fields; a field left out
//                          keeps the device's value); every value is converted before anything
//                          is sent, and each block written is read back and compared.
#include <QStringList>

class RequestEngine;

// Exit status: 0 done; 1 no answer, or the device kept something else (the mismatch message
// on standard error); 2 bad arguments, file or value (the field is named; nothing is sent).
int RunConfigAction(const QStringList &action, bool json, RequestEngine &engine, int address, int unit);
