// The journal download against the simulator: counts, records, FLASH errors, duplicates,
// failures and cancels, storing into a real database file.
#include "frame/link_busy_flags.h"
#include "sim_download_fixture.h"

#include "database/event_codes.h"

#include "schema/journal_schema.h"
#include <QSet>

namespace {

// journalTexts holds UTF-8 char strings; this turns them into QString for comparing.
QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds the device object. Each journal may be a plain count or an object with "count" and
// options such as duplicate_stamps or flash_errors.
QJsonObject journals(const QJsonValue &m, const QJsonValue &e, const QJsonValue &s)
{
    return {{"journals", QJsonObject {{"measurements", m}, {"events", e}, {"switches", s}}}};
}

// How many records of the given journal the download left in the data. Any kind other than
// measurements or events counts SwitchRecords.
int recordsHeld(const DeviceDataState &d, Journal k)
{
    return k == Journal::Measurements ? d.ArchiveRecords.size()
        : k == Journal::Events        ? d.EventRecords.size()
                                      : d.SwitchRecords.size();
}

}  // namespace

TEST_F(SimDownloadTest, EmptyJournalsStoreNothingAndSaySo)
{
    ASSERT_TRUE(startSim(journals(0, 0, 0)));
    // Each record journal is downloaded in turn, every one of them empty.
    for (Journal k : kRecordJournals) {
        RecordingProgress p;
        const JournalDownloadResult r = download(k, p);
        const QString empty = t(journalTexts(k).emptyText);
        // The count is read successfully even when it is 0.
        EXPECT_TRUE(r.counterRead);
        EXPECT_EQ(r.deviceCount, 0);
        EXPECT_EQ(p.lastCount, 0);
        EXPECT_EQ(rowCount(k), 0);
        EXPECT_TRUE(statusShown(empty, false));
        EXPECT_TRUE(logHas(empty));
        // value() of the last index gives an empty string when the list is empty, where last()
        // would require at least one element.
        EXPECT_EQ(p.label1.value(p.label1.size() - 1), empty);
        EXPECT_EQ(p.opens, 1);
        // The progress window is opened and closed once even when there is nothing to read.
        EXPECT_EQ(p.closes, 1);
        EXPECT_EQ(p.fills, 0) << "the grid keeps only its titles";
        EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
    }
}

TEST_F(SimDownloadTest, SecondDownloadStoresNothingButShowsEverything)
{
    // Looked up as counts[int(k) - 1], so the record journals are taken in enum order 1 to 3: 20,
    // 16 and 8 records.
    const int counts[] = {20, 16, 8};
    ASSERT_TRUE(startSim(journals(counts[0], counts[1], counts[2])));
    for (Journal k : kRecordJournals) {
        SCOPED_TRACE(journalName(k).toStdString());
        const int n = counts[int(k) - 1];
        const JournalTexts &tx = journalTexts(k);
        RecordingProgress first;
        const JournalDownloadResult a = download(k, first);
        ASSERT_TRUE(a.complete());
        EXPECT_EQ(a.read, n);
        EXPECT_EQ(a.store.stored, n);
        EXPECT_EQ(rowCount(k), n);
        // label3's last text is empty, so the progress line is cleared at the end.
        EXPECT_EQ(first.label3.last(), QString());
        EXPECT_TRUE(first.label3.contains(storedProgressText(n, n)));
        // The read line ends in "N из N.", for example "20 из 20." for measurements.
        EXPECT_TRUE(first.label3.contains(t(tx.readCount) + QString("%1 из %1.").arg(n)));
        EXPECT_EQ(first.label1.last(), t(tx.doneLabel));
        EXPECT_TRUE(logHas(t(tx.doneLog)));
        EXPECT_TRUE(logHas(t(tx.counterLog) + QString::number(n) + "."));
        EXPECT_TRUE(logHas(t(tx.gotLog) + QString::number(n) + "."));
        EXPECT_TRUE(statusShown(t(tx.gotStatus) + QString::number(n) + ".", false));
        EXPECT_TRUE(statusShown(t(tx.doneStatus), false));
        // The last record read is stored first and gets the first number.
        const QList<QVariant> numbers = column(k, journalDescription(k).recordNumberColumn());
        const QList<QVariant> times = column(k, journalDescription(k).recordTimeColumn());
        ASSERT_EQ(numbers.size(), n);
        // Row numbers run from 1 to n, and the first row carries the stamp of the last record
        // read.
        EXPECT_EQ(numbers.first().toInt(), 1);
        EXPECT_EQ(numbers.last().toInt(), n);
        const double lastRead = k == Journal::Measurements ? data.ArchiveRecords.last().DateTime
            : k == Journal::Events                         ? data.EventRecords.last().DateTime
                                                           : data.SwitchRecords.last().DateTime;
        EXPECT_EQ(times.first().toDouble(), lastRead);

        RecordingProgress second;
        // The second download of the same journal stores nothing.
        const JournalDownloadResult b = download(k, second);
        EXPECT_TRUE(b.complete());
        EXPECT_EQ(b.store.stored, 0);
        // Every record is counted as a duplicate instead.
        EXPECT_EQ(b.store.duplicates, n);
        EXPECT_EQ(rowCount(k), n);
        // The records are still held in data and the grid is filled once.
        EXPECT_EQ(recordsHeld(data, k), n) << "the grid shows every record read";
        EXPECT_EQ(second.fills, 1);
        EXPECT_TRUE(second.label3.contains(storedProgressText(n, n)));
        EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
    }
}

TEST_F(SimDownloadTest, EqualStampsStoreTheLaterRecordOnce)
{
    // duplicate_stamps [5] gives record 5 the stamp of record 4, the elements at indices 3 and 4.
    QJsonObject m {{"count", 10}, {"duplicate_stamps", QJsonArray {5}}};
    QJsonObject s {{"count", 6}, {"duplicate_stamps", QJsonArray {3}}};
    ASSERT_TRUE(startSim(journals(m, 0, s)));
    RecordingProgress p;
    ASSERT_TRUE(download(Journal::Measurements, p).complete());
    ASSERT_EQ(data.ArchiveRecords.size(), 10);
    EXPECT_EQ(data.ArchiveRecords[3].DateTime, data.ArchiveRecords[4].DateTime);
    // 10 records with one shared stamp give 9 rows.
    EXPECT_EQ(rowCount(Journal::Measurements), 9);
    // Record 5 was stored (it went in before record 4), record 4 was the duplicate.
    QSqlQuery q(db.database());
    // The row with the shared stamp must carry the temperatures of index 4.
    q.prepare("select KTZRPNBlockTemperature, KTZRPNAirTemperature from " +
        quoteIdentifier(names.RecsArchiveTableName) + " where KTZRPNRecordDateTime = ?");
    q.addBindValue(data.ArchiveRecords[4].DateTime);
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(q.value(0).toInt(), data.ArchiveRecords[4].BlockTemperature);
    EXPECT_EQ(q.value(1).toInt(), data.ArchiveRecords[4].AirTemperature);

    RecordingProgress ps;
    const JournalDownloadResult r = download(Journal::Switchings, ps);
    EXPECT_TRUE(r.complete());
    // Of 6 switch records, the one with a repeated stamp is skipped, leaving 5 stored.
    EXPECT_EQ(r.store.stored, 5);
    EXPECT_EQ(r.store.duplicates, 1);
}

TEST_F(SimDownloadTest, EventsInTheSameMillisecondWithDifferentCodesAreBothStored)
{
    // Record 5 repeats the stamp of record 4; events come and go in pairs of one code, so
    // record 4 ends one pair and record 5 begins the next.
    ASSERT_TRUE(startSim(journals(0, QJsonObject {{"count", 12}, {"duplicate_stamps", QJsonArray {5}}}, 0)));
    RecordingProgress p;
    ASSERT_TRUE(download(Journal::Events, p).complete());
    ASSERT_EQ(data.EventRecords.size(), 12);
    const EventRecord &a = data.EventRecords[3], &b = data.EventRecords[4];
    ASSERT_EQ(a.DateTime, b.DateTime);
    ASSERT_NE(a.Code, b.Code) << "the scenario must give the two events different codes";
    // All 12 records are stored, so equal stamps with different codes are not taken as duplicates.
    EXPECT_EQ(rowCount(Journal::Events), 12);
    RecordingProgress again;
    // A repeated download still finds every event already stored.
    EXPECT_EQ(download(Journal::Events, again).store.stored, 0);
    EXPECT_EQ(rowCount(Journal::Events), 12);
}

TEST_F(SimDownloadTest, EventTextsComeFromTheCodeTableOfTheDatabase)
{
    ASSERT_TRUE(startSim(journals(0, 10, 0)));
    // Texts for all codes but one: that one stays unknown.
    RecordingProgress first;
    ASSERT_TRUE(download(Journal::Events, first).complete());
    // The code of the first record gets no text and stays unknown.
    const int unknownCode = data.EventRecords.first().Code;
    QByteArray csv;
    QSet<int> codes;
    for (const EventRecord &e : data.EventRecords) {
        // Each code other than the unknown one gets a single "code;text" line.
        if (e.Code == unknownCode || codes.contains(e.Code)) continue;
        codes.insert(e.Code);
        csv += QByteArray::number(e.Code) + ";Событие " + QByteArray::number(e.Code) + "\n";
    }
    QFile f(dir.filePath("codes.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // If every record had the unknown code, csv would be empty, so a single line for code 65535 is
    // written instead.
    f.write(csv.isEmpty() ? QByteArray("65535;x\n") : csv);
    f.close();
    ASSERT_TRUE(importEventCodesCsv(db, f.fileName()).ok);
    // The events table is emptied so the second download stores every event again, now with the
    // imported texts.
    ASSERT_TRUE(db.execute("delete from " + quoteIdentifier(names.EventsArchiveTableName)));
    RecordingProgress second;
    ASSERT_TRUE(download(Journal::Events, second).complete());
    QSqlQuery q(db.database());
    ASSERT_TRUE(q.exec("select KTZRPNRecordEventCode, KTZRPNRecordEventCodeString from " +
        quoteIdentifier(names.EventsArchiveTableName)));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const int code = q.value(0).toInt();
        // Codes missing from the table are stored with the unknown-event text.
        EXPECT_EQ(q.value(1).toString(),
            code == unknownCode ? QString("Неизвестное событие") : "Событие " + QString::number(code));
    }
    EXPECT_EQ(rows, 10);
}

TEST_F(SimDownloadTest, FlashErrorRecordsAreSkippedAndTheRestStored)
{
    // flash_errors lists the positions of records the device reports as FLASH errors.
    QJsonObject m {{"count", 10}, {"flash_errors", QJsonArray {3, 7}}};
    QJsonObject e {{"count", 6}, {"flash_errors", QJsonArray {2}}};
    QJsonObject s {{"count", 5}, {"flash_errors", QJsonArray {5}}};
    ASSERT_TRUE(startSim(journals(m, e, s)));
    struct Case {
        Journal kind;
        int read, flash;
    };
    // Records read are the count minus the FLASH errors: 10 - 2 = 8, 6 - 1 = 5 and 5 - 1 = 4.
    for (const Case c : {Case {Journal::Measurements, 8, 2}, Case {Journal::Events, 5, 1},
             Case {Journal::Switchings, 4, 1}}) {
        SCOPED_TRACE(journalName(c.kind).toStdString());
        const JournalTexts &tx = journalTexts(c.kind);
        // The log and status lists are cleared so each journal's lines are counted on their own.
        lines.clear();
        statuses.clear();
        RecordingProgress p;
        const JournalDownloadResult r = download(c.kind, p);
        EXPECT_TRUE(r.complete());
        EXPECT_EQ(r.read, c.read);
        EXPECT_EQ(r.flashErrors, c.flash);
        EXPECT_EQ(rowCount(c.kind), c.read);
        // One log line for each FLASH-error record.
        EXPECT_EQ(lines.count(t(tx.flashLog)), c.flash);
        EXPECT_TRUE(statusShown(t(tx.flashLog), true));
        EXPECT_TRUE(p.label1.contains(t(tx.flashLabel)));
    }
}

TEST_F(SimDownloadTest, NoReplyMidJournalStoresWhatWasReadAndSaysInterrupted)
{
    // 3 measurements and 8 switch records, each journal with its own silence rule.
    QJsonObject device = journals(3, 0, 8);
    device["faults"] = QJsonArray {
        // Record 2 of 3 never answers.
        QJsonObject {{"action", "silence"}, {"function", 3}, {"start", 301}, {"after", 1}},
        // Part 3 of switch record 5 never answers (the parts of a switching are read twice).
        QJsonObject {{"action", "silence"}, {"start", 5238}, {"after", 8}},
    };
    ASSERT_TRUE(startSim(device));
    struct Case {
        Journal kind;
        int read, total;
    };
    // Measurements stop after 1 of 3 records, switches after 4 of 8.
    for (const Case c : {Case {Journal::Measurements, 1, 3}, Case {Journal::Switchings, 4, 8}}) {
        SCOPED_TRACE(journalName(c.kind).toStdString());
        const JournalTexts &tx = journalTexts(c.kind);
        RecordingProgress p;
        const JournalDownloadResult r = download(c.kind, p);
        EXPECT_FALSE(r.complete());
        EXPECT_TRUE(r.readingInterrupted);
        EXPECT_TRUE(r.deviceLost);
        EXPECT_EQ(r.read, c.read);
        EXPECT_EQ(r.store.stored, c.read);
        EXPECT_EQ(rowCount(c.kind), c.read);
        EXPECT_EQ(p.fills, 1);
        // The stop text is followed by the device-unreachable sentence.
        const QString stop = t(tx.stopText) + " Устройство недоступно.";
        EXPECT_TRUE(p.label1.contains(stop));
        // For the first case this reads "… Считано записей: 1 из 3, сохранено в БД: 1."
        const QString summary =
            stop + QString(" Считано записей: %1 из %2, сохранено в БД: %1.").arg(c.read).arg(c.total);
        EXPECT_TRUE(logHas(summary));
        EXPECT_TRUE(statusShown(summary, true));
        EXPECT_FALSE(logHas(t(tx.doneLog))) << "an interrupted download is no success";
        EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
        // The device is marked as answering again so the next case can reach it after this loss.
        engine.setDeviceAnswering(true);
    }
}

TEST_F(SimDownloadTest, NoReplyToTheCountStoresNothing)
{
    QJsonObject device = journals(5, 0, 0);
    // The rule silences the register-300 read, the read of the count itself.
    device["faults"] = QJsonArray {QJsonObject {{"action", "silence"}, {"start", 300}}};
    ASSERT_TRUE(startSim(device));
    RecordingProgress p;
    const JournalDownloadResult r = download(Journal::Measurements, p);
    // With no count, nothing is read and nothing is stored.
    EXPECT_FALSE(r.counterRead);
    EXPECT_EQ(rowCount(Journal::Measurements), 0);
    EXPECT_TRUE(
        p.label1.contains(t(journalTexts(Journal::Measurements).stopText) + " Устройство недоступно."));
    // The progress window is still closed, once.
    EXPECT_EQ(p.closes, 1);
    EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
}

TEST_F(SimDownloadTest, TcpLinkLostMidJournal)
{
    QJsonObject device = journals(20, 0, 0);
    // The connection is dropped when the seventh record read arrives, after 6.
    device["faults"] =
        QJsonArray {QJsonObject {{"action", "drop"}, {"function", 3}, {"start", 301}, {"after", 6}}};
    ASSERT_TRUE(startSim(device));
    RecordingProgress p;
    const JournalDownloadResult r = download(Journal::Measurements, p);
    EXPECT_TRUE(r.readingInterrupted);
    EXPECT_TRUE(r.deviceLost);
    // The 6 records read before the drop are all stored.
    EXPECT_EQ(r.read, 6);
    EXPECT_EQ(rowCount(Journal::Measurements), 6);
    EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
}

TEST_F(SimDownloadTest, CancelWhileReadingStoresTheRecordsRead)
{
    ASSERT_TRUE(startSim(journals(20, 0, 0)));
    RecordingProgress p;
    // The break is requested when the bar reaches 5 records.
    p.onBar = [this](int done, int) {
        if (done == 5) engine.requestBreak();
    };
    const JournalDownloadResult r = download(Journal::Measurements, p);
    EXPECT_TRUE(r.readingInterrupted);
    EXPECT_FALSE(r.deviceLost);
    EXPECT_EQ(r.read, 5);
    // A break during reading still lets the records already read be stored.
    EXPECT_FALSE(r.store.cancelled) << "a cancel while reading does not stop the storing";
    EXPECT_EQ(rowCount(Journal::Measurements), 5);
    EXPECT_TRUE(logHas(
        t(journalTexts(Journal::Measurements).stopText) + " Считано записей: 5 из 20, сохранено в БД: 5."));
    // The break flag stays set after the download returns.
    EXPECT_TRUE(engine.breakRequested());
    EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
}

TEST_F(SimDownloadTest, CancelWhileStoringStopsAfterTheBatch)
{
    ASSERT_TRUE(startSim(journals(30, 0, 0)));
    RecordingProgress p;
    // The break is requested on the first stored-progress call, after the first batch.
    p.onStored = [this](int, int) { engine.requestBreak(); };
    // Downloads with quiet mode off and batches of 10.
    const JournalDownloadResult r = download(Journal::Measurements, p, false, 10);
    EXPECT_FALSE(r.readingInterrupted);
    EXPECT_TRUE(r.store.cancelled);
    EXPECT_EQ(r.read, 30);
    // Only the first batch of 10 rows reaches the database.
    EXPECT_EQ(r.store.stored, 10);
    EXPECT_EQ(rowCount(Journal::Measurements), 10);
    EXPECT_EQ(data.ArchiveRecords.size(), 30) << "the grid still shows every record read";
    EXPECT_EQ(p.fills, 1);
    EXPECT_FALSE(r.complete());
    // A new download completes the journal.
    RecordingProgress again;
    // The next download stores the other 20 records.
    const JournalDownloadResult b = download(Journal::Measurements, again, false, 10);
    EXPECT_TRUE(b.complete());
    EXPECT_EQ(b.store.stored, 20);
    EXPECT_EQ(rowCount(Journal::Measurements), 30);
    const QList<QVariant> numbers = column(Journal::Measurements, "KTZRPNRecordNumber");
    // The row numbers go on from 11, so all 30 are numbered 1 to 30 in order.
    for (int i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i].toInt(), i + 1);
}

TEST_F(SimDownloadTest, QuietModeWritesTheLogOnly)
{
    ASSERT_TRUE(startSim(journals(4, 0, 0)));
    RecordingProgress p;
    // The third argument turns on quiet mode.
    const JournalDownloadResult r = download(Journal::Measurements, p, true);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(rowCount(Journal::Measurements), 4);
    // Quiet mode shows no status, opens no progress window and sets no labels.
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(p.opens, 0);
    EXPECT_TRUE(p.label1.isEmpty());
    EXPECT_TRUE(p.label3.isEmpty());
    EXPECT_TRUE(logHas(t(journalTexts(Journal::Measurements).doneLog)));
    EXPECT_TRUE(logHas(t(journalTexts(Journal::Measurements).gotLog) + "4."));
}

TEST_F(SimDownloadTest, OverThePtyToo)
{
    QJsonObject s {{"count", 6}, {"flash_errors", QJsonArray {2}}};
    // 12 measurements with one FLASH error give 11; 6 switch records with one give 5.
    ASSERT_TRUE(
        startSim(journals(QJsonObject {{"count", 12}, {"flash_errors", QJsonArray {4}}}, 5, s), true));
    for (Journal k : kRecordJournals) {
        RecordingProgress p;
        const JournalDownloadResult r = download(k, p);
        EXPECT_TRUE(r.complete()) << journalName(k).toStdString();
    }
    EXPECT_EQ(rowCount(Journal::Measurements), 11);
    EXPECT_EQ(rowCount(Journal::Events), 5);
    EXPECT_EQ(rowCount(Journal::Switchings), 5);
}

TEST_F(SimDownloadTest, BusyLinkStartsNothing)
{
    ASSERT_TRUE(startSim(journals(4, 0, 0)));
    // Both links are marked busy before the download.
    LinkBusyFlags::set(engine, BusyLinks::Both, true);
    RecordingProgress p;
    const JournalDownloadResult r = download(Journal::Measurements, p);
    // Nothing starts: no progress window, no log line, and the busy flags are left as they were.
    EXPECT_FALSE(r.started);
    EXPECT_EQ(p.opens, 0);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(engine.serialLinkBusy() && engine.socketLinkBusy());
}
