/*
 * Builds one JournalDescription per journal. Each holds the database columns with their types and
 * constraints, each value's place in the database grid and the download view, its JSON key, and
 * the functions that reach the journal's records in DeviceDataState. describe assembles each
 * description from small field builders; each builder sets one group of JournalField members and
 * returns the copy, so a field is built by nesting them. journalDescription and counterColumns
 * build all four journals once into static arrays. The other free functions are lookups on those
 * arrays. storedReal turns the device's floats into the doubles that are stored.
 */
#include "schema/journal_schema.h"

#include "modbus/command_table.h"

#include <QStringList>

#include <charconv>

namespace {

const QString kPrimaryKey = QStringLiteral("NOT NULL PRIMARY KEY");
// The database grids: the dates' and the values' widths, the saving time's pattern ("/" is
// the system's date separator).
constexpr int kGridDateWidth = 140;
constexpr int kGridValueWidth = 150;
const QString kGridSavingPattern = QStringLiteral("dd/MM/yyyy hh:mm:ss");
const QString kGridRecordPattern = QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz");
const QString kDefault0 = QStringLiteral("default 0");

// Phase letters as the captions have them: the currents' B and C are Latin, all the wear's
// letters Cyrillic.
const char *const kCurrentPhase[kPhaseCount] = {"А", "B", "C"};
const char *const kWearPhase[kPhaseCount] = {"А", "В", "С"};

// An enum value outside the cases gives an empty type text.
QString typeText(ColumnType type)
{
    switch (type) {
    case ColumnType::Int:
        return QStringLiteral("INT");
    case ColumnType::DateTime:
        return QStringLiteral("DATETIME");
    case ColumnType::Float:
        return QStringLiteral("FLOAT");
    case ColumnType::Memo:
        return QStringLiteral("MEMO");
    case ColumnType::VarChar120:
        return QStringLiteral("VARCHAR(120)");
    }
    return QString();
}

// records<R> picks the DeviceDataState vector that holds journal R's downloaded rows. This lets
// one builder template serve each record type in its value lambdas.
template<class R>
const QVector<R> &records(const DeviceDataState &d);
template<>
const QVector<ArchiveRecord> &records(const DeviceDataState &d)
{
    return d.ArchiveRecords;
}
template<>
const QVector<EventRecord> &records(const DeviceDataState &d)
{
    return d.EventRecords;
}
template<>
const QVector<SwitchRecord> &records(const DeviceDataState &d)
{
    return d.SwitchRecords;
}

// Where the decoders leave a journal's current record and where the download keeps it.
template<class R, R DeviceDataState::*current, QVector<R> DeviceDataState::*kept>
void setRecordPlaces(JournalDescription &j, int32_t DeviceDataState::*number)
{
    // The pointer-to-member template arguments let every lambda stay captureless while still
    // reaching the right members. keepCurrentRecord appends a copy of the current record to the
    // kept ones.
    j.recordCount = [](const DeviceDataState &d) { return int((d.*kept).size()); };
    j.recordsNumber = number;
    j.currentStatus = [](DeviceDataState &d) -> int32_t & { return (d.*current).Status; };
    j.currentStamp = [](const DeviceDataState &d) { return (d.*current).DateTime; };
    j.clearRecords = [](DeviceDataState &d) { (d.*kept).clear(); };
    j.keepCurrentRecord = [](DeviceDataState &d) { (d.*kept).append(d.*current); };
}

// ---- field builders: a row names what differs; the rest keeps the JournalField defaults.

JournalField column(
    const QString &name, ColumnType type, const QString &constraint, FieldValueFn value, int index = 0)
{
    // Every other member keeps its JournalField default. index is the array element the value
    // function reads, and 0 for a single value.
    JournalField f;
    f.column = name;
    f.type = type;
    f.constraint = constraint;
    f.value = value;
    f.index = index;
    return f;
}

// Each builder takes the field by value and returns the changed copy, so calls nest as
// device(grid(browse(f, ...))).
JournalField grid(JournalField f, int gridColumn, const QString &caption, int width = kGridValueWidth)
{
    f.gridColumn = gridColumn;
    f.gridCaption = caption;
    f.gridWidth = width;
    return f;
}

JournalField device(JournalField f, int deviceColumn, int width, const QString &caption)
{
    f.deviceColumn = deviceColumn;
    f.deviceWidth = width;
    f.deviceCaption = caption;
    return f;
}

JournalField browse(JournalField f, const QString &filter, const QString &trend, const QString &suffix = {})
{
    f.filterCaption = filter;
    f.trendCaption = trend;
    f.trendSuffix = suffix;
    return f;
}

JournalField json(JournalField f, const QString &key, JsonPlace place = JsonPlace::Member)
{
    f.jsonKey = key;
    f.jsonPlace = place;
    return f;
}

JournalField decimals(JournalField f, int places)
{
    f.decimals = places;
    return f;
}

QString text(const char *utf8, int index)
{
    // %1 gets the one-based number, so index 0 gives "1".
    return QString::fromUtf8(utf8).arg(index + 1);
}

QString phase(const char *utf8, const char *const letters[], int index)
{
    // %1 gets the letter at `index` of `letters`, which must be below kPhaseCount.
    return QString::fromUtf8(utf8).arg(QString::fromUtf8(letters[index]));
}

// The number, the record time and the saving time every record journal starts with.
template<class R>
void addHeader(QVector<JournalField> &fields, const QString &prefix, const QString &numberConstraint,
    int numberWidth, const QString &timeConstraint, const QString &gridTimePattern)
{
    // The number has no value function and no grid place; only the download view's first column
    // shows it.
    JournalField n = column(prefix + "Number", ColumnType::Int, numberConstraint, nullptr);
    n.role = ColumnRole::Number;
    fields << device(n, 0, numberWidth, QStringLiteral("№"));
    JournalField t = column(prefix + "DateTime", ColumnType::DateTime, timeConstraint,
        [](const DeviceDataState &d, int row, int) { return QVariant(records<R>(d).at(row).DateTime); });
    t.role = ColumnRole::RecordTime;
    // Part of the duplicate key, together with any other field marked so, such as the events'
    // code.
    t.duplicateKey = true;
    t.gridPattern = gridTimePattern;
    t = json(t, QStringLiteral("DateTime"));
    fields << device(grid(t, 0, QStringLiteral("Дата создания записи"), kGridDateWidth), 1, 150,
        QStringLiteral("Дата и время"));
    // The saving time has no value function and no download column; only the database grid shows
    // it.
    JournalField s = column(prefix + "SavingDateTime", ColumnType::DateTime, QString(), nullptr);
    s.role = ColumnRole::SavingTime;
    s.gridPattern = kGridSavingPattern;
    fields << grid(s, 1, QStringLiteral("Дата сохранения в БД"), kGridDateWidth);
}

// The values measurements and switchings share: block and air temperature, the three winding
// currents, the oil and cabinet temperatures of the drives. `oilColumn(d)` is the download
// grid's column of drive d's oil temperature (the cabinet's follows it).
template<class R>
void addMeasured(QVector<JournalField> &fields, const QString &prefix, bool switchings, int (*oilColumn)(int))
{
    // The filter captions of the two journals differ in their blanks.
    const char *blockFilter = switchings ? "Темп. блока,°С" : "Темп. блока, °С";
    const char *airFilter = switchings ? "Темп. окр. ср.,°С" : "Темп. окр. ср., °С";
    const char *currentFilter = switchings ? "Ток обм. ф.%1,А" : "Ток обм. ф.%1, А";
    const char *oilFilter = switchings ? "Темп. масла %1,°С" : "Темп. масла %1, °С";
    const char *cabinetFilter = switchings ? "Темп. в шк. пр.%1,°С" : "Темп. в шк. пр. %1,°С";

    JournalField block = column(
        prefix + "BlockTemperature", ColumnType::Int, kDefault0, [](const DeviceDataState &d, int row, int) {
            return QVariant(records<R>(d).at(row).BlockTemperature);
        });
    block = json(block, QStringLiteral("BlockTemperature"));
    // Block temperature takes grid and download column 2, air temperature column 3 in both. The
    // JSON keys are the record's member names.
    fields << device(grid(browse(block, QString::fromUtf8(blockFilter),
                              QStringLiteral("Температура блока КТЗ-РПН"), QStringLiteral(", °С")),
                         2, QStringLiteral("Темп. блока КТЗ-РПН, °С")),
        2, 170, QStringLiteral("Темп. блока КТЗ-РПН, °С"));
    JournalField air = column(
        prefix + "AirTemperature", ColumnType::Int, kDefault0, [](const DeviceDataState &d, int row, int) {
            return QVariant(records<R>(d).at(row).AirTemperature);
        });
    air = json(air, QStringLiteral("AirTemperature"));
    fields << device(grid(browse(air, QString::fromUtf8(airFilter),
                              QStringLiteral("Температура окружающей среды"), QStringLiteral(", °С")),
                         3, QStringLiteral("Темп. окр. среды, °С")),
        3, 140, QStringLiteral("Темп. окр. среды, °С"));
    // One column per phase, named ...ObmCurrent0 to ...ObmCurrent2. Each reads ObmCurrent[i], with
    // i taken from the field's index. JsonPlace::Item gathers them under the one "ObmCurrent" key.
    for (int p = 0; p < kPhaseCount; ++p) {
        JournalField f = column(
            prefix + "ObmCurrent" + QString::number(p), ColumnType::Int, kDefault0,
            [](const DeviceDataState &d, int row, int i) {
                return QVariant(records<R>(d).at(row).ObmCurrent[i]);
            },
            p);
        f = json(f, QStringLiteral("ObmCurrent"), JsonPlace::Item);
        const QString caption = phase("Ток через обм. ф.%1, А", kCurrentPhase, p);
        fields << device(
            grid(browse(f, phase(currentFilter, kCurrentPhase, p),
                     phase("Ток через обмотку фазы %1", kCurrentPhase, p), QStringLiteral(", А")),
                4 + p, caption),
            4 + p, 150, caption);
    }
    for (int d = 0; d < kDriveCount; ++d) {
        JournalField f = column(
            prefix + "OilTemperature" + QString::number(d), ColumnType::Int, kDefault0,
            [](const DeviceDataState &s, int row, int i) {
                return QVariant(records<R>(s).at(row).OilTemperature[i]);
            },
            d);
        f = json(f, QStringLiteral("OilTemperature"), JsonPlace::Item);
        const QString caption = text("Темп. масла в баке привода %1, °С", d);
        // In the database grid the oil and cabinet temperatures alternate: drive index 0 at 7 and
        // 8, index 2 at 11 and 12, which leaves 13 onward free.
        fields << device(grid(browse(f, text(oilFilter, d), text("Температура масла в баке привода %1", d),
                                  QStringLiteral(", °С")),
                             7 + 2 * d, caption),
            oilColumn(d), 220, caption);
    }
    for (int d = 0; d < kDriveCount; ++d) {
        JournalField f = column(
            prefix + "ShkafTemperature" + QString::number(d), ColumnType::Int, kDefault0,
            [](const DeviceDataState &s, int row, int i) {
                return QVariant(records<R>(s).at(row).ShkafTemperature[i]);
            },
            d);
        f = json(f, QStringLiteral("ShkafTemperature"), JsonPlace::Item);
        const QString caption = text("Темп. в шкафу привода %1, °С", d);
        fields << device(grid(browse(f, text(cabinetFilter, d), text("Температура в шкафу привода %1", d),
                                  QStringLiteral(", °С")),
                             8 + 2 * d, caption),
            oilColumn(d) + 1, 190, caption);
    }
}

int measurementOilColumn(int drive)
{
    // Measurements keep the grid's layout in the download view: drive index 1's oil is at 9 and
    // its cabinet at 10.
    return 7 + 2 * drive;
}

// The switchings download grid shows each drive's values together, after the wear.
constexpr int kSwitchDriveColumn = 10;
constexpr int kSwitchDriveColumns = 8;
int switchDriveColumn(int drive, int offset)
{
    // Each drive has an 8-column group that starts at 10. Drive index 1 at offset 3 gives 10 + 8 +
    // 3 = 21. Offsets 0 and 1 are oil and cabinet, 2 to 7 come from the quantities table, and the
    // wear takes 7 to 9 before the groups.
    return kSwitchDriveColumn + kSwitchDriveColumns * drive + offset;
}
// Drive 1's counters up to this one come with the record's first read, the rest with the second.
constexpr int kFirstReadTaps = 47;

int switchOilColumn(int drive)
{
    // Each switchings group starts with the oil temperature, so drive index 1's oil is at 18 and
    // its cabinet at 19.
    return switchDriveColumn(drive, 0);
}

QVector<JournalField> measurementFields()
{
    QVector<JournalField> f;
    // In measurements the record time is the primary key and the number has no constraint. The
    // grid shows the record time to the second.
    addHeader<ArchiveRecord>(f, "KTZRPNRecord", QString(), 60, kPrimaryKey, kGridSavingPattern);
    addMeasured<ArchiveRecord>(f, "KTZRPN", false, measurementOilColumn);
    return f;
}

QVector<JournalField> eventFields()
{
    QVector<JournalField> f;
    // Events differ: the number is NOT NULL, the record time has no constraint, and the grid shows
    // the record time with milliseconds.
    addHeader<EventRecord>(
        f, "KTZRPNRecordEvent", QStringLiteral("NOT NULL"), 40, QString(), kGridRecordPattern);
    JournalField flag = column("KTZRPNRecordEventFlag", ColumnType::Int, kDefault0,
        [](const DeviceDataState &d, int row, int) { return QVariant(d.EventRecords.at(row).Flag); });
    flag.flag = true;
    flag = json(flag, QStringLiteral("Flag"));
    f << device(grid(flag, 2, QStringLiteral("Признак"), 60), 2, 80, QStringLiteral("Признак"));
    JournalField code = column("KTZRPNRecordEventCode", ColumnType::Int, kDefault0,
        [](const DeviceDataState &d, int row, int) { return QVariant(d.EventRecords.at(row).Code); });
    // Marked as a duplicate key like the record time, so the events' duplicate key holds both.
    code.duplicateKey = true;
    code = json(code, QStringLiteral("Code"));
    code.filterCaption = QStringLiteral("Код события");
    f << device(grid(code, 3, QStringLiteral("Код события"), 100), 3, 50, QStringLiteral("Код"));
    JournalField codeText = column("KTZRPNRecordEventCodeString", ColumnType::VarChar120, QString(),
        [](const DeviceDataState &d, int row, int) { return QVariant(d.EventRecords.at(row).CodeText); });
    codeText = json(codeText, QStringLiteral("CodeText"));
    f << device(grid(codeText, 4, QStringLiteral("Расшифровка кода события"), 600), 4, 780,
        QStringLiteral("Расшифровка кода"));
    return f;
}

// One per-drive quantity of the switchings: three rows, drive 1..3.
struct DriveQuantity {
    const char *column;
    ColumnType type;
    int places;
    FieldValueFn value;
    int gridColumn;  // drive 1's
    const char *gridCaption, *filterCaption, *trendCaption, *suffix;
    int deviceOffset, deviceWidth;  // in the drive's group; -1: not shown
    const char *deviceCaption;
    const char *jsonKey;
    // A bit mask over the record reads: 0b01 is the first, 0b10 the second, 0b11 both.
    unsigned firstDriveReads;  // the record reads that carry drive 1's value
};

// Each drive's values come with the record read of its number, except that drive 1's are
// split over the first two reads.
unsigned driveReads(const DriveQuantity &q, int drive)
{
    // Drive index 0 uses the quantity's own mask. Drive d otherwise gets bit d, so index 1 gives
    // 0b10 (the second read) and index 2 gives 0b100 (the third).
    return drive == 0 ? q.firstDriveReads : 1u << drive;
}

void addDriveQuantity(QVector<JournalField> &fields, const DriveQuantity &q)
{
    for (int d = 0; d < kDriveCount; ++d) {
        // Column names end in the drive index, such as "KTZRPNSwitchCurrent0". Memo columns get no
        // constraint and every other type gets "default 0".
        JournalField f = column(QString::fromLatin1(q.column) + QString::number(d), q.type,
            q.type == ColumnType::Memo ? QString() : kDefault0, q.value, d);
        f.decimals = q.places;
        // A negative grid column, a null filter caption or a negative download offset leaves the
        // field out of that place. The SwNumberStr row uses all three, so it is only stored and
        // put in the JSON.
        if (q.gridColumn >= 0) f = grid(f, q.gridColumn + d, text(q.gridCaption, d));
        if (q.filterCaption)
            f = browse(f, text(q.filterCaption, d), text(q.trendCaption, d), QString::fromUtf8(q.suffix));
        if (q.deviceOffset >= 0)
            f = device(f, switchDriveColumn(d, q.deviceOffset), q.deviceWidth, text(q.deviceCaption, d));
        f = json(f, QString::fromLatin1(q.jsonKey), JsonPlace::DriveMember);
        f.reads = driveReads(q, d);
        fields << f;
    }
}

const SwitchDriveData &drive(const DeviceDataState &s, int row, int d)
{
    // Both row and d must be in range.
    return s.SwitchRecords.at(row).Drives[d];
}

QVector<JournalField> switchFields()
{
    QVector<JournalField> f;
    addHeader<SwitchRecord>(f, "KTZRPNSwitchRecord", QString(), 60, kPrimaryKey, kGridRecordPattern);
    addMeasured<SwitchRecord>(f, "KTZRPNSwitch", true, switchOilColumn);
    // Wear per phase takes grid columns 13 to 15, after the measured values, and download columns
    // 7 to 9, before the drive groups.
    for (int p = 0; p < kPhaseCount; ++p) {
        JournalField w = column(
            "KTZRPNSwitchCommResource" + QString::number(p), ColumnType::Float, kDefault0,
            [](const DeviceDataState &s, int row, int i) {
                return QVariant(storedReal(s.SwitchRecords.at(row).CommResource[i]));
            },
            p);
        w = json(w, QStringLiteral("CommResource"), JsonPlace::Item);
        f << device(grid(browse(decimals(w, 2), phase("Ком. износ ф.%1,%", kWearPhase, p),
                             phase("Коммутационный износ фазы %1", kWearPhase, p), QStringLiteral(", %")),
                        13 + p, phase("Коммутационный износ ф.%1, %", kWearPhase, p)),
            7 + p, 130, phase("Комм. износ ф.%1, %", kWearPhase, p));
    }
    // clang-format off
    const DriveQuantity quantities[] = {
        // column, type, decimals, value,
        //   grid column, grid caption, filter caption, trend item, trend suffix,
        //   download grid offset and width, download grid caption, JSON key, reads of drive 1
        {"KTZRPNSwitchRpnNumber", ColumnType::Int, -1,
            [](const DeviceDataState &s, int row, int d) { return QVariant(drive(s, row, d).RpnNumber); },
            16, "Номер отпайки прив. %1", "Номер отп. пр.%1", "Номер отпайки привода %1", "",
            2, 160, "Номер отпайки прив. %1", "RpnNumber", 0b01},
        {"KTZRPNSwitchMechResource", ColumnType::Float, 2,
            [](const DeviceDataState &s, int row, int d) { return QVariant(storedReal(drive(s, row, d).MechResource)); },
            19, "Механический износ прив. %1, %", "Мех. износ пр.%1,%", "Механический износ привода %1", ", %",
            3, 150, "Мех. износ прив. %1, %", "MechResource", 0b01},
        {"KTZRPNSwitchSwNumberStr", ColumnType::Memo, -1,
            [](const DeviceDataState &s, int row, int d) { return QVariant(drive(s, row, d).SwNumberStr); },
            -1, nullptr, nullptr, nullptr, nullptr,
            -1, 0, nullptr, "SwNumberStr", 0b11},
        {"KTZRPNSwitchSwFullNumber", ColumnType::Int, -1,
            [](const DeviceDataState &s, int row, int d) { return QVariant(qint64(drive(s, row, d).SwFullNumber)); },
            22, "Общее число переключений прив. %1", "Число перекл. пр.%1", "Общее число переключений привода %1", "",
            4, 240, "Общее число переключений прив. %1", "SwFullNumber", 0b10},
        {"KTZRPNSwitchCurrent", ColumnType::Float, 1,
            [](const DeviceDataState &s, int row, int d) { return QVariant(storedReal(drive(s, row, d).DriveCurrent)); },
            25, "Ток двигателя прив. %1, А", "Ток двиг. пр.%1,А", "Ток двигателя привода %1", ", А",
            5, 170, "Ток двигателя прив. %1, А", "DriveCurrent", 0b10},
        {"KTZRPNSwitchMoment", ColumnType::Float, 1,
            [](const DeviceDataState &s, int row, int d) { return QVariant(storedReal(drive(s, row, d).ValMoment)); },
            28, "Момент на валу прив. %1, Н/м", "Момент пр.%1,Н/м", "Момент на валу привода %1", ", Н/м",
            6, 190, "Момент на валу прив. %1, Н/м", "ValMoment", 0b10},
        {"KTZRPNSwitchTime", ColumnType::Float, 1,
            [](const DeviceDataState &s, int row, int d) { return QVariant(storedReal(drive(s, row, d).SwitchTime)); },
            31, "Длит. перекл. прив. %1, сек", "Длит. пер. пр.%1,с", "Длительность переключения привода %1", ", сек",
            7, 170, "Длит. перекл. прив. %1, сек", "SwitchTime", 0b10},
    };
    // clang-format on
    for (const DriveQuantity &q : quantities) addDriveQuantity(f, q);
    return f;
}

SwitchCounterColumns switchCounters()
{
    SwitchCounterColumns c;
    c.perDrive = kTapCount;
    // The counters follow the last drive group in the download view. With three drives,
    // switchDriveColumn(3, 0) = 10 + 24 = 34.
    c.deviceColumn = switchDriveColumn(kDriveCount, 0);
    c.deviceWidth = 220;
    c.gridColumn = 34;
    c.gridWidth = 180;
    c.deviceCaption = QStringLiteral("Число переключений %1 прив. %2");
    c.gridCaption = c.deviceCaption;
    c.trendCaption = QStringLiteral("Число переключений %1 привода %2");
    c.fieldName = QStringLiteral("KTZRPNSwitchSwNum%1Priv%2");
    c.value = [](const DeviceDataState &s, int row, int d, int k) { return drive(s, row, d).SwNumber[k]; };
    c.jsonKey = QStringLiteral("SwNumber");
    // Gives the read index of counter k, not a mask. For drive index 0, counters 0 to 46 come in
    // read 0 and the rest in read 1. Drive d is read in read d.
    c.read = [](int d, int k) { return d == 0 ? int(k >= kFirstReadTaps) : d; };
    return c;
}

QVector<JournalField> oscillogramFields()
{
    // Oscillograms have database columns only: no value functions, no grid or download places and
    // no JSON keys.
    JournalField time = column("KTZRPNOscDateTime", ColumnType::DateTime, kPrimaryKey, nullptr);
    time.role = ColumnRole::RecordTime;
    JournalField number = column("KTZRPNOscNumber", ColumnType::Int, QString(), nullptr);
    number.role = ColumnRole::Number;
    return {number, column("KTZRPNOscType", ColumnType::Int, QString(), nullptr),
        column("KTZRPNOscPhaseType", ColumnType::Int, QString(), nullptr), time,
        column("KTZRPNOscCurrentPhaseA", ColumnType::Memo, QString(), nullptr)};
}

JournalDescription describe(Journal journal)
{
    switch (journal) {
    case Journal::Measurements: {
        JournalDescription j {journal, "measurements", "ktzrpnrecsarchive", "Create recs table",
            "dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm:ss.zzz"};
        j.counterCommand = CmdReadArchiveRecordsNumber;
        j.wantedCommand = CmdSetArchiveRecordNumber;
        j.recordCommands = {CmdReadArchiveRecord};
        j.texts = &kMeasurementTexts;
        setRecordPlaces<ArchiveRecord, &DeviceDataState::CurrentArchiveRecord,
            &DeviceDataState::ArchiveRecords>(j, &DeviceDataState::ArchiveRecordsNumber);
        j.fields = measurementFields();
        return j;
    }
    case Journal::Events: {
        JournalDescription j {journal, "events", "ktzrpneventsarchive", "Create events table",
            "dd/MM/yyyy hh:mm:ss.zzz", "dd/MM/yyyy hh:mm:ss.zzz"};
        j.counterCommand = CmdReadEventRecordsNumber;
        j.wantedCommand = CmdSetEventRecordNumber;
        j.recordCommands = {CmdReadEventRecord};
        j.texts = &kEventTexts;
        setRecordPlaces<EventRecord, &DeviceDataState::CurrentEventRecord, &DeviceDataState::EventRecords>(
            j, &DeviceDataState::EventRecordsNumber);
        j.fields = eventFields();
        return j;
    }
    case Journal::Switchings: {
        JournalDescription j {journal, "switches", "ktzrpnswitchrecsarchive", "Create switch table",
            "dd/MM/yyyy hh:mm:ss.zzz", "dd/MM/yyyy hh:mm:ss"};
        j.counterCommand = CmdReadSwitchRecordsNumber;
        j.wantedCommand = CmdSetSwitchRecordNumber;
        // A switching record needs three reads, which the fields' masks and the counters' read
        // indexes refer to, and a separate command reads the record's number.
        j.recordCommands = {CmdReadSwitchRecord1, CmdReadSwitchRecord2, CmdReadSwitchRecord3};
        j.numberCommand = CmdReadSwitchRecordNumber;
        j.texts = &kSwitchingTexts;
        setRecordPlaces<SwitchRecord, &DeviceDataState::CurrentSwitchRecord, &DeviceDataState::SwitchRecords>(
            j, &DeviceDataState::SwitchRecordsNumber);
        j.fields = switchFields();
        j.counters = switchCounters();
        return j;
    }
    // Oscillograms break out to the code after the switch, which also serves any value outside the
    // enum.
    case Journal::Oscillograms:
        break;
    }
    JournalDescription j {journal, "oscillograms", "ktzrpnoscillograms", "Create oscillograms table", "",
        "dd/MM/yyyy hh:mm:ss.zzz"};
    // With no commands and no kept vector, the count is always zero, and the other record places
    // are not set here.
    j.recordCount = [](const DeviceDataState &) { return 0; };
    j.fields = oscillogramFields();
    return j;
}

}  // namespace

double storedReal(float value)
{
    // to_chars/from_chars never look at the locale: strtod would stop at the "." under a
    // decimal-comma locale and cut the value to a whole number.
    char buf[32];
    // to_chars writes the shortest text that reads back as the same float, so 0.1f is stored as
    // 0.1 and not as 0.100000001490116. 32 bytes hold any float's text.
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    double stored = 0;
    std::from_chars(buf, written.ptr, stored);
    return stored;
}

QString JournalField::definition() const
{
    // For example "KTZRPNRecordEventCode INT default 0".
    QString s = column + QLatin1Char(' ') + typeText(type);
    if (!constraint.isEmpty()) s += QLatin1Char(' ') + constraint;
    return s;
}

const JournalField *JournalDescription::field(ColumnRole role) const
{
    // Returns the first field with that role, or null. Every journal built here has exactly one
    // Number field and one RecordTime field.
    for (const JournalField &f : fields)
        if (f.role == role) return &f;
    return nullptr;
}

const JournalField *JournalDescription::field(const QString &name) const
{
    for (const JournalField &f : fields)
        if (f.column == name) return &f;
    return nullptr;
}

QStringList JournalDescription::columnNames() const
{
    QStringList names;
    for (const JournalField &f : fields) names << f.column;
    return names;
}

QString JournalDescription::recordTimeColumn() const
{
    // Relies on describe giving every journal a RecordTime field; the Number column below relies
    // on the same for its Number field.
    return field(ColumnRole::RecordTime)->column;
}

QString JournalDescription::recordNumberColumn() const
{
    return field(ColumnRole::Number)->column;
}

int JournalDescription::deviceColumnCount() const
{
    int n = 0;
    for (const JournalField &f : fields) n += f.deviceColumn >= 0;
    // The counters are not fields, so they are added separately: kDriveCount × perDrive more
    // columns, which is none for journals without counters.
    return n + kDriveCount * counters.perDrive;
}

int JournalDescription::gridColumnCount() const
{
    int n = 0;
    for (const JournalField &f : fields) n += f.gridColumn >= 0;
    return n + kDriveCount * counters.perDrive;
}

const JournalDescription &journalDescription(Journal journal)
{
    static const JournalDescription all[] = {describe(Journal::Measurements), describe(Journal::Events),
        describe(Journal::Switchings), describe(Journal::Oscillograms)};
    // Indexed by the enum's value minus one, so Measurements must be 1 and the four values must
    // follow in this order.
    return all[int(journal) - 1];
}

QStringList counterTextColumns(Journal journal)
{
    const JournalDescription &j = journalDescription(journal);
    // Journals without counters give an empty list.
    if (j.counters.perDrive == 0) return {};
    // The drives' counter texts are the journal's only long-text columns.
    QStringList columns(kDriveCount);
    for (const JournalField &f : j.fields)
        if (f.type == ColumnType::Memo && f.index >= 0 && f.index < kDriveCount) columns[f.index] = f.column;
    return columns;
}

namespace {

QVector<CounterColumn> buildCounterColumns(Journal journal)
{
    const SwitchCounterColumns &c = journalDescription(journal).counters;
    const QStringList texts = counterTextColumns(journal);
    QVector<CounterColumn> cols;
    // The condition also ends the loop at once when the journal has no counters.
    for (int d = 0; d < kDriveCount && c.perDrive > 0; ++d)
        for (int k = 1; k <= c.perDrive; ++k) {
            CounterColumn col;
            col.drive = d;
            col.counter = k;
            // The field name takes the one-based counter and the zero-based drive: counter 5 of
            // drive index 1 gives "KTZRPNSwitchSwNum5Priv1", while the captions say drive 2.
            col.field = c.fieldName.arg(k).arg(d);
            col.textColumn = texts.value(d);
            // base + drive × perDrive + counter − 1 keeps each drive's counters consecutive, each
            // drive's run starting right after the previous one.
            col.gridColumn = c.gridColumn + d * c.perDrive + k - 1;
            col.deviceColumn = c.deviceColumn + d * c.perDrive + k - 1;
            col.gridCaption = c.gridCaption.arg(k).arg(d + 1);
            col.deviceCaption = c.deviceCaption.arg(k).arg(d + 1);
            if (!c.trendCaption.isEmpty()) col.trendCaption = c.trendCaption.arg(k).arg(d + 1);
            cols << col;
        }
    return cols;
}

}  // namespace

const QVector<CounterColumn> &counterColumns(Journal journal)
{
    // Built once on the first call, with the same indexing as journalDescription.
    static const QVector<CounterColumn> all[] = {buildCounterColumns(Journal::Measurements),
        buildCounterColumns(Journal::Events), buildCounterColumns(Journal::Switchings),
        buildCounterColumns(Journal::Oscillograms)};
    return all[int(journal) - 1];
}

std::optional<Journal> journalFromName(const QString &name)
{
    // Only the journals in kRecordJournals are found; any other name gives nothing.
    for (Journal j : kRecordJournals)
        if (name == journalName(j)) return j;
    return std::nullopt;
}

QString journalName(Journal journal)
{
    // The names come from describe: "measurements", "events", "switches" and "oscillograms".
    return QString::fromLatin1(journalDescription(journal).name);
}

const JournalTexts &journalTexts(Journal journal)
{
    // describe sets texts for measurements, events and switchings.
    return *journalDescription(journal).texts;
}

int collectedRecordCount(const DeviceDataState &data, Journal journal)
{
    // This is the size of the kept vector, or 0 for oscillograms.
    return journalDescription(journal).recordCount(data);
}
