#pragma once
// The per-position switch counters of a switching record: a text of decimal integers each
// terminated by ";", item k (1-based) of which is counter k.
#include <QString>

#include <array>

constexpr int kSwitchCounterCount = 50;

// Item k (1..50) of the text; a missing item, one without its ";" or one that is not an
// integer gives 0.
int switchCounterItem(const QString &text, int k);
// All fifty at once (same rules).
std::array<int, kSwitchCounterCount> switchCounters(const QString &text);
// Name of the calculated field of counter k (1..50) of drive d (0..2):
// "KTZRPNSwitchSwNum" + k + "Priv" + d.
QString switchCounterFieldName(int k, int drive);
