#pragma once
// The text of an event-code file ("code;text" lines, format in database/README.md), checked
// as a whole; no database needed.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// The checked contents of a code file: every code with its text, or the first error.
struct EventCodesParseResult {
    QList<QPair<int, QString>> rows;  // in the order of the file
    QHash<int, int> lineOfCode;       // code -> 1-based line
    int line = 0;
    QString error;  // empty when the whole text is valid
};
// Lines end in LF, CR LF or CR alone.
EventCodesParseResult parseEventCodes(const QByteArray &bytes);
