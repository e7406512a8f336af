#pragma once
// The four journals a device keeps and one description of each: its table, its download and
// one row per stored field. The table creation, the storing, the download grids, the command
// line's JSON of a record and, next, the browsing filters, trends, export and data files walk
// these rows, so a stored field is added here and nowhere else.
#include "devicedata/records.h"
#include "schema/journal_texts.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

// The numbers are the journal numbers the download offer (TForm5) is given.
enum class Journal { Measurements = 1, Events = 2, Switchings = 3, Oscillograms = 4 };

constexpr Journal kAllJournals[] = {
    Journal::Measurements, Journal::Events, Journal::Switchings, Journal::Oscillograms};
// The journals downloaded record by record; oscillograms have a download of their own.
constexpr Journal kRecordJournals[] = {Journal::Measurements, Journal::Events, Journal::Switchings};

enum class ColumnType { Int, DateTime, Float, Memo, VarChar120 };

// What a column holds: the storing gives the number and the saving time, the record the rest.
enum class ColumnRole { Number, RecordTime, SavingTime, Value };

// Where a field's value goes in the command line's JSON of a decoded record.
enum class JsonPlace {
    Member,       // "key": value
    Item,         // element `index` of the array "key"
    DriveMember,  // "key" in the object of drive `index` in the array "Drives"
};

// A value of the record `row` of the last download held in `data`; `index` is the field's
// phase or drive (0..2).
using FieldValueFn = QVariant (*)(const DeviceDataState &data, int row, int index);

struct JournalField {
    QString column;
    ColumnType type = ColumnType::Int;
    QString constraint;  // "", "NOT NULL", "NOT NULL PRIMARY KEY" or "default 0"
    ColumnRole role = ColumnRole::Value;
    FieldValueFn value = nullptr;  // null for the number and the saving time
    int index = 0;
    // With the record time, tells a record the table holds already (events: time and code).
    bool duplicateKey = false;
    int decimals = -1;  // a scaled value's step: 1 for x0.1, 2 for x0.01
    bool flag = false;  // the events' came/went flag, shown with its word
    // The database page: grid title, column (-1: not shown), width and a time's display
    // pattern ("/" the system's date separator), condition combo caption, trend item and the suffix of its series title (empty:
    // not offered).
    QString gridCaption;
    int gridColumn = -1;
    int gridWidth = 0;
    QString gridPattern;
    QString filterCaption;
    QString trendCaption;
    QString trendSuffix;
    // The download page's grid: title, width and column (-1: not shown).
    QString deviceCaption;
    int deviceWidth = 0;
    int deviceColumn = -1;
    // The command line's JSON: the member (empty: not printed), its place, and the journal's
    // record reads that carry the value (bit n: recordCommands[n]), so that one read's reply
    // prints just its own part.
    QString jsonKey;
    JsonPlace jsonPlace = JsonPlace::Member;
    unsigned reads = 1;

    QString definition() const;  // "KTZRPNRecordNumber INT", "... DATETIME NOT NULL PRIMARY KEY"
};

// The per-position switch counters that a drive's counter text holds: stored as one text
// column per drive, shown as columns of their own.
struct SwitchCounterColumns {
    int perDrive = 0;
    int deviceColumn = -1;  // of counter 1 of drive 1; the counter number runs fastest
    int deviceWidth = 0;
    int gridColumn = -1;
    int gridWidth = 0;
    QString deviceCaption;  // %1 counter number 1..50, %2 drive 1..3
    QString gridCaption;
    QString trendCaption;
    QString fieldName;  // %1 counter number 1..50, %2 drive index 0..2
    uint32_t (*value)(const DeviceDataState &data, int row, int drive, int counter) = nullptr;
    // The JSON: a drive's counters as one array, and which record read carries a counter.
    QString jsonKey;
    int (*read)(int drive, int counter) = nullptr;
};

struct JournalDescription {
    Journal journal;
    const char *name;        // the command line's word: "measurements", "events", "switches"
    const char *tableBase;   // lower-case table name without the serial number
    const char *createMode;  // "Create recs table" ...
    // The download grid's and the export's time: Qt patterns whose "/" is the system's date
    // separator (DateTimeDays::formatShown).
    const char *deviceStampFormat;
    const char *exportStampFormat;
    // The download: the counter, the wanted number and the reads of one record; a read that
    // does not start at the wanted-number register is checked by reading that register back.
    int counterCommand = 0;
    int wantedCommand = 0;
    QVector<int> recordCommands {};
    int numberCommand = 0;
    const JournalTexts *texts = nullptr;
    int (*recordCount)(const DeviceDataState &data) = nullptr;
    // The download's places in the decoded data: the device's record count, the status of the
    // record just read, and the list the records read are kept in.
    int32_t DeviceDataState::*recordsNumber = nullptr;
    int32_t &(*currentStatus)(DeviceDataState &data) = nullptr;
    double (*currentStamp)(const DeviceDataState &data) = nullptr;
    void (*clearRecords)(DeviceDataState &data) = nullptr;
    void (*keepCurrentRecord)(DeviceDataState &data) = nullptr;
    QVector<JournalField> fields {};  // in table order
    SwitchCounterColumns counters {};

    const JournalField *field(ColumnRole role) const;
    const JournalField *field(const QString &column) const;
    QStringList columnNames() const;
    // The record-time column that keys the table (events: the event time, not a key).
    QString recordTimeColumn() const;
    // The running-number column.
    QString recordNumberColumn() const;
    // Columns of the download grid and of the database grid, counters included.
    int deviceColumnCount() const;
    int gridColumnCount() const;
};

const JournalDescription &journalDescription(Journal journal);

// One per-position counter shown as a column of its own, derived from the description's
// counter row and its drives' counter texts.
struct CounterColumn {
    int drive = 0;       // 0..2
    int counter = 0;     // 1..perDrive
    QString field;       // the calculated field: fieldName with counter and drive
    QString textColumn;  // the drive's stored counter text
    int gridColumn = -1;
    int deviceColumn = -1;
    QString gridCaption;
    QString deviceCaption;
    QString trendCaption;  // empty: not offered
};

// The counter columns of a journal, drive by drive, the counter number running fastest
// (empty for a journal without counters); built once.
const QVector<CounterColumn> &counterColumns(Journal journal);
// The stored counter text of each drive (empty for a journal without counters).
QStringList counterTextColumns(Journal journal);
std::optional<Journal> journalFromName(const QString &name);
QString journalName(Journal journal);
const JournalTexts &journalTexts(Journal journal);
// The value a scaled device number (a float of x0.1 or x0.01 steps) is stored as: the
// shortest decimal that gives the float back, so 12.34 is stored as 12.34.
double storedReal(float value);

// How many records of the journal the decoders have collected.
int collectedRecordCount(const DeviceDataState &data, Journal journal);

// A record read before: its number in the device's journal and its time stamp.
struct JournalMark {
    int number = 0;
    double stamp = 0;
};
