#pragma once
// The last address bytes the Ethernet survey skips: the setting NumbersOfIPAddresses
// ("1-38", "5,7-9") expanded into ";1;2;...;38;" so that ";n;" can be looked up.
#include <QString>

constexpr int kFirstHostByte = 1;
constexpr int kLastHostByte = 254;

// Ranges are clamped to 1..254 (a range like 1-4000000000 must not hang); a range bound that
// is not a number empties the whole list; an element without "-" is kept as written.
QString expandSkipList(const QString &numbers);
bool isSkipped(const QString &expanded, int lastByte);
