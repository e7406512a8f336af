#pragma once
// The last address bytes the Ethernet survey skips: the setting "NumbersOfIPAddresses" (numbers
// and ranges a-b separated by commas, as the Ethernet dialog takes it) expanded into ";n;"
// entries. Ranges are held to the bytes the survey probes, 1..254.
#include <QString>

// ";5;7;8;9;" for "5,7-9"; empty for empty input or when a range bound is not a number; an
// element that is not a range is copied as it is.
QString ExpandSkipList(const QString &numbers);
// The survey's test for the last byte n.
bool SkipListHas(const QString &expanded, int n);
