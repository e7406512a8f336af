// A second master on the controller moves the wanted-record register between our write and
// our read: each record (each part of a switching) is checked against the number asked for
// and asked again, so the table gets exactly the device's journal; a number that keeps
// changing stops the journal, keeping the records checked before it.
#include "journal_rows.h"
#include "sim_download_fixture.h"

#include "modbus/command_table.h"
#include "tests/support/other_master.h"

#include <QSet>

namespace {

QString t(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class OtherMasterDownloadTest : public SimDownloadTest
{
protected:
    void start()
    {
        ASSERT_TRUE(startSim(
            QJsonObject {{"journals", QJsonObject {{"measurements", 6}, {"events", 6}, {"switches", 6}}}}));
        other = std::make_unique<simtest::OtherMaster>(simtest::Endpoint {"127.0.0.1", sim.tcpPort()});
        ASSERT_TRUE(other->connected());
    }
    // The journal as one download alone stores it; the table is emptied again.
    QStringList deviceRows(Journal kind)
    {
        RecordingProgress p;
        EXPECT_TRUE(download(kind, p, true).complete());
        const QStringList rows = journalRows(db, kind, names.name(kind));
        EXPECT_TRUE(db.execute("delete from " + quoteIdentifier(names.name(kind))));
        return rows;
    }
    // From now on the other master writes record 1's number into `reg` right after a reply to
    // a command of ours when `when` holds for that command, the number of our wanted-number
    // writes so far and whether it is the command's first reply since the last of them:
    // between our write and our read, or between two reads of a switching.
    using When = std::function<bool(int command, int writes, bool first)>;
    void interfere(int reg, int writeCommand, When when)
    {
        log.onScreenLine = [this, reg, writeCommand, when, writes = 0, since = QSet<int>()](
                               const QString &l) mutable {
            lines << l;
            for (const CommandRow &row : CommandTable) {
                if (l != QString::fromUtf8(row.successText)) continue;
                if (row.type == writeCommand) {
                    ++writes;
                    since.clear();
                }
                const bool first = !since.contains(row.type);
                since.insert(row.type);
                if (when(row.type, writes, first)) {
                    EXPECT_TRUE(other->write(reg, 1));
                }
            }
        };
    }
    void leaveAlone()
    {
        log.onScreenLine = [this](const QString &l) { lines << l; };
    }
    int mismatchLines() const { return int(lines.filter(QStringLiteral(" вместо ")).size()); }

    std::unique_ptr<simtest::OtherMaster> other;
};

TEST_F(OtherMasterDownloadTest, ARecordShownUnderAnotherNumberIsAskedAgain)
{
    start();
    struct Case {
        Journal kind;
        int reg;
        int after;  // the command whose reply the other master's write follows
    };
    const Case cases[] = {
        {Journal::Measurements, 301, CmdSetArchiveRecordNumber},
        {Journal::Events, 701, CmdSetEventRecordNumber},
        {Journal::Switchings, 5001, CmdSetSwitchRecordNumber},  // part 1 shows record 1
        {Journal::Switchings, 5001, CmdReadSwitchRecord1},      // part 2 shows it, read back
        {Journal::Switchings, 5001, CmdReadSwitchRecord2},      // part 3 shows it, read back
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 after %2").arg(journalName(c.kind)).arg(c.after).toStdString());
        const QStringList device = deviceRows(c.kind);
        ASSERT_EQ(device.size(), 6);
        lines.clear();
        // After the 2nd and the 4th write (records 2 and 3), once each.
        interfere(c.reg, journalDescription(c.kind).wantedCommand, [&c](int command, int writes, bool first) {
            return command == c.after && (writes == 2 || writes == 4) && first;
        });
        RecordingProgress p;
        const JournalDownloadResult r = download(c.kind, p);
        leaveAlone();
        EXPECT_TRUE(r.complete());
        EXPECT_FALSE(r.otherMaster);
        EXPECT_EQ(r.read, 6);
        EXPECT_EQ(journalRows(db, c.kind, names.name(c.kind)), device);
        EXPECT_EQ(mismatchLines(), 2);
        EXPECT_TRUE(logHas(t(journalTexts(c.kind).gotLog) +
            "1 вместо 2. Номер нужной записи изменил другой мастер (попытка 1 из 5)."));
        ASSERT_TRUE(db.execute("delete from " + quoteIdentifier(names.name(c.kind))));
    }
}

TEST_F(OtherMasterDownloadTest, ANumberThatKeepsChangingStopsTheJournalAndKeepsWhatWasChecked)
{
    start();
    struct Case {
        const char *name;
        Journal kind;
        int reg;
        When when;
    };
    // Record 4 never shows under its number: every write of ours for it is followed by the
    // other master's (the record, or part 1), or part 1 is read right and part 2 never is.
    const Case cases[] = {
        {"record", Journal::Measurements, 301,
            [](int command, int writes, bool) {
                return command == CmdSetArchiveRecordNumber && writes >= 4;
            }},
        {"part 1", Journal::Switchings, 5001,
            [](int command, int writes, bool) { return command == CmdSetSwitchRecordNumber && writes >= 4; }},
        {"part 2", Journal::Switchings, 5001,
            [](int command, int writes, bool first) {
                return (command == CmdReadSwitchRecord1 && writes == 4 && first) ||
                    (command == CmdSetSwitchRecordNumber && writes >= 5);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList device = deviceRows(c.kind);
        lines.clear();
        statuses.clear();
        interfere(c.reg, journalDescription(c.kind).wantedCommand, c.when);
        RecordingProgress p;
        const JournalDownloadResult r = download(c.kind, p);
        leaveAlone();
        EXPECT_FALSE(r.complete());
        EXPECT_TRUE(r.otherMaster);
        EXPECT_FALSE(r.deviceLost);
        EXPECT_EQ(r.read, 3);
        EXPECT_EQ(r.last.number, 3);
        EXPECT_EQ(mismatchLines(), 5);
        // Stored last read first: records 3, 2, 1 are the whole journal's last three rows.
        EXPECT_EQ(journalRows(db, c.kind, names.name(c.kind)), device.mid(3));
        const QString stop = t(journalTexts(c.kind).stopText) + " Устройство опрашивает другой мастер.";
        EXPECT_TRUE(p.label1.contains(stop)) << p.label1.join('\n').toStdString();
        EXPECT_TRUE(statusShown(stop + " Считано записей: 3 из 6, сохранено в БД: 3.", true));
        EXPECT_FALSE(engine.linkBusy());
        ASSERT_TRUE(db.execute("delete from " + quoteIdentifier(names.name(c.kind))));
    }
}

}  // namespace
