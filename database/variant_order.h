#pragma once
// The order of stored values as SQLite sorts them: nulls first, then numbers by value, then
// texts. Used where rows are sorted or searched in memory (calculated fields, whole reads).
#include <QVariant>

bool lessVariant(const QVariant &a, const QVariant &b);
// Neither null, and equal as QVariants or neither ordered before the other (1 and 1.0 are
// equal; so are the text "1" and the number 1, which Qt compares by value).
bool equalVariant(const QVariant &a, const QVariant &b);
