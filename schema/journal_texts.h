#pragma once
// The texts a journal download shows, logs and puts on the status bar (one set per journal,
// named by its description in journal_schema.h).
#include <QByteArray>
#include <QString>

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

// Added to a stop text when another master kept moving the wanted-record register.
inline constexpr char kOtherMasterText[] = " Устройство опрашивает другой мастер.";

extern const JournalTexts kMeasurementTexts;
extern const JournalTexts kEventTexts;
extern const JournalTexts kSwitchingTexts;

// Register words of a wanted record number (one register, high byte first).
QByteArray recordNumberWords(int number);

// Texts shown with a number: "В БД сохранено 5 записей из 48.", "Время загрузки: 3 сек.".
QString storedProgressText(int processed, int total);
QString elapsedText(qint64 seconds);
