#pragma once
// Texts of the controllers' event codes in the table ktzvkeventcodes: import from a
// "code;text" file (format in database/README.md) and lookup.
#include <QHash>
#include <QString>

#include "database/event_codes_file.h"

class DatabaseConnection;

struct EventCodesImportResult {
    bool ok = false;
    int imported = 0;       // rows written (new or replaced)
    int line = 0;           // 1-based line of the first error, 0 when the error is not a line's
    QString error;          // Russian text for the user
    bool badInput = false;  // the file's contents are at fault (a bad line, no code at all, too large)
};

// Reads the whole file first (at most 4 MB, a regular file only); writes nothing unless every line is valid, then writes all
// codes in one transaction (a code already in the table gets the new text).
EventCodesImportResult importEventCodesCsv(DatabaseConnection &db, const QString &path);
// The same for the contents of a file read elsewhere (standard input); `path` names it in
// the messages.
EventCodesImportResult importEventCodesData(
    DatabaseConnection &db, const QByteArray &bytes, const QString &path);
constexpr qint64 kMaxEventCodesFileSize = 4 * 1024 * 1024;

// All code texts of the table; empty with *error set when the table cannot be read.
QHash<int, QString> loadEventCodes(DatabaseConnection &db, QString *error = nullptr);
