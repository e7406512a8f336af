#pragma once
// The three journals a controller keeps and the texts their downloads show, log and put on
// the status bar.
#include "database/journal_tables.h"

#include <QString>

#include <optional>

enum class JournalKind { Measurements = 1, Events = 2, Switchings = 3 };

constexpr JournalKind kAllJournalKinds[] = {
    JournalKind::Measurements, JournalKind::Events, JournalKind::Switchings};

struct JournalTexts {
    const char *word;             // "измерений": the journal in the offer dialog
    const char *progressCaption;  // TForm7 caption
    const char *progressStart;    // TForm7 Label1 at the start
    const char *runningStatus;    // status text while it runs
    const char *stopText;         // Label1 when the reading is abandoned
    const char *counterLog;       // + N + "."
    const char *emptyText;        // the device holds no records
    const char *wantedLog;        // the wanted record number was written
    const char *flashLog;         // log and red status of a record the device failed to keep
    const char *flashLabel;       // Label1 of the same
    const char *gotLog;           // + k + "."
    const char *gotStatus;        // + k + "."
    const char *readCount;        // + n + " из " + N + "."
    const char *afterReadStatus;
    const char *storingLabel;
    const char *afterStoreStatus;
    const char *fillingLabel;
    const char *doneLabel;
    const char *doneLog;
    const char *doneStatus;
};

const JournalTexts &journalTexts(JournalKind kind);
JournalTable journalTable(JournalKind kind);
// "measurements", "events", "switches" (the command line's names).
std::optional<JournalKind> journalKindFromName(const QString &name);
QString journalKindName(JournalKind kind);

struct DeviceDataState;
// How many records of the journal the decoders have collected.
int collectedRecordCount(const DeviceDataState &data, JournalKind kind);

// Register words of a wanted record number (one register, high byte first).
QByteArray recordNumberWords(int number);

// Texts shown with a number: "В БД сохранено 5 записей из 48.", "Время загрузки: 3 сек.".
QString storedProgressText(int processed, int total);
QString elapsedText(qint64 seconds);
