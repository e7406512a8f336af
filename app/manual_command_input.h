#pragma once
// The input check of the manual register command: the message for the first field that is
// not acceptable (function 3 or 16, start 0..65535, count 1..125 for a read and 1..123 for a
// write, exactly `count` values of -32768..65535 each followed by ";"), or an empty text.
#include <QString>

QString manualCommandInputError(const QString &unit, const QString &function, const QString &start,
    const QString &count, const QString &values);
