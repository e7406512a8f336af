// ktzrpn-cli oscillograms list | download N | copy | export N|all DIR: the device's list, one
// oscillogram downloaded and stored, the bulk copy into the working database, and stored
// oscillograms written as COMTRADE or CSV files.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "common/byte_order.h"
#include "common/datetime_days.h"
#include "database/database_connection.h"
#include "database/device_tables.h"
#include "frame/app_settings.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "oscillograms/oscillogram_download.h"
#include "oscillograms/oscillogram_export.h"
#include "oscillograms/oscillogram_progress.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

// Splits a day count into date and time and formats it like every other time in the output.
QString isoTime(double dayCount)
{
    return CliOutput::isoTime(QDateTime(DateTimeDays::toDate(dayCount), DateTimeDays::toTime(dayCount)));
}

// Any kind other than kOscillogramTorqueKind is named current.
QString kindName(int kind)
{
    return kind == kOscillogramTorqueKind ? QStringLiteral("torque") : QStringLiteral("current");
}

// The working database with the device's tables; the table name, or a reported failure.
struct DeviceDatabase {
    DatabaseConnection db;
    // Set by openDatabase to the device's oscillograms table name.
    QString table;
};

// Sends CmdReadDeviceIdentity to the link address. The reply's data starts at a framing-dependent
// offset (TCP or RTU), and the serial number is the big-endian 32-bit word 2 bytes into that data.
// A failed command gives nullopt; callers then report through session.failure.
std::optional<quint32> readSerial(CliSession &session, int address)
{
    RequestEngine &engine = session.engine();
    if (!engine.sendCommand(CmdReadDeviceIdentity, address)) return std::nullopt;
    const auto *r = reinterpret_cast<const uint8_t *>(engine.replyBuffer().constData()) +
        (session.tcp() ? kTcpDataOffset : kRtuDataOffset);
    return GetDWordBE(r + 2);
}

// Opens the working database in o.dataDir and runs ensureDeviceTables for this serial number. Only
// then is d.table usable. Returns 0, or the status of the reported failure.
int openDatabase(const CliOptions &o, quint32 serial, DeviceDatabase &d, const CliOutput &out)
{
    const auto opened = d.db.openWorking(o.dataDir, o.database);
    if (!opened.ok) return out.fail(CliError::kDatabase, opened.error);
    const EnsureTablesResult t = ensureDeviceTables(d.db, serial);
    if (!t.ok) return out.fail(CliError::kDatabase, t.error);
    d.table = t.names.OscillogramsTableName;
    return 0;
}

// Holds the members that list and download entries share: time, kind, drive and curve name.
QJsonObject entryJson(const OscillogramInfo &info, double dateTime)
{
    return {{"time", isoTime(dateTime)}, {"kind", kindName(info.Kind)}, {"drive", info.DriveNumber},
        {"curve", curveName(info.Kind, info.DriveNumber)}};
}

// Reads the device's list with silent progress. A second master on the line is checked before the
// general failure, so it gets its own error. Each entry is one result: the number, a tab, then the
// list line. The count closes the output as a summary.
int runList(CliSession &session, const CliOptions &o, const CliOutput &out)
{
    OscillogramProgress silent;
    const OscillogramList list = OscillogramDownload(session.engine(), silent).readList(o.linkAddress());
    if (list.otherMaster) return out.fail(CliError::kOtherMaster, QLatin1String(kOtherMasterWords));
    if (!list.ok) return session.failure(out);
    for (const OscillogramListEntry &e : list.entries) {
        const QString line = oscillogramListLine(e.info.Kind, e.info.DriveNumber, e.stampText);
        QJsonObject obj = entryJson(e.info, e.dateTime);
        obj.insert(QStringLiteral("number"), e.number);
        obj.insert(QStringLiteral("line"), line);
        out.result(obj, QString::number(e.number) + QLatin1Char('\t') + line);
    }
    return out.summary(
        {{"count", list.count}}, QStringLiteral("%1 oscillograms on the device").arg(list.count));
}

// Reads the serial number first, because the download stores into that device's tables, and
// openDatabase has to set them up before download runs.
int runDownload(CliSession &session, const CliOptions &o, int wanted, const CliOutput &out)
{
    const std::optional<quint32> serial = readSerial(session, o.linkAddress());
    if (!serial) return session.failure(out);
    DeviceDatabase d;
    if (const int status = openDatabase(o, *serial, d, out)) return status;
    OscillogramDownloadSetup setup;
    setup.address = o.linkAddress();
    setup.wanted = wanted;
    setup.db = &d.db;
    setup.table = d.table;
    OscillogramProgress silent;
    const OscillogramDownloadResult r = OscillogramDownload(session.engine(), silent).download(setup);
    // Only Loaded continues. A number beyond the device's count is kNotFound, another master is
    // kOtherMaster, and every other outcome is reported as a link failure.
    switch (r.outcome) {
    case OscillogramOutcome::Loaded:
        break;
    case OscillogramOutcome::NoSuchNumber:
        return out.fail(CliError::kNotFound,
            QStringLiteral("the device holds %1 oscillograms, not %2").arg(r.deviceCount).arg(wanted));
    case OscillogramOutcome::OtherMaster:
        return out.fail(
            CliError::kOtherMaster, QLatin1String(kOtherMasterWords) + QStringLiteral("; nothing stored"));
    default:
        return session.failure(out);
    }
    // The oscillogram can be loaded while storing it fails; that is a database failure.
    if (!r.store.ok) return out.fail(CliError::kDatabase, r.store.error);
    const Oscillogram &osc = r.oscillogram;
    QJsonObject obj = entryJson(osc.info, osc.dateTime);
    obj.insert(QStringLiteral("number"), wanted);
    obj.insert(QStringLiteral("stored"), r.store.stored);
    // Stored before: its number in the database is not known here.
    obj.insert(QStringLiteral("db_number"), r.store.stored ? QJsonValue(r.store.number) : QJsonValue());
    out.result(obj,
        oscillogramListLine(osc.info.Kind, osc.info.DriveNumber, listStampText(osc.info)) +
            (r.store.stored ? QStringLiteral("\tstored as %1").arg(r.store.number)
                            : QStringLiteral("\tstored before")));
    return 0;
}

// Copies every oscillogram the device holds into the device's table. The counts are reported on
// every outcome. Failures are checked in a fixed order: store error, another master, an unread
// count or a lost device, interruption.
int runCopy(CliSession &session, const CliOptions &o, const CliOutput &out)
{
    const std::optional<quint32> serial = readSerial(session, o.linkAddress());
    if (!serial) return session.failure(out);
    DeviceDatabase d;
    if (const int status = openDatabase(o, *serial, d, out)) return status;
    OscillogramProgress silent;
    const OscillogramCopyResult r =
        OscillogramDownload(session.engine(), silent).copyAll(o.linkAddress(), d.db, d.table);
    const QJsonObject counts {{"device_count", r.deviceCount}, {"stored", r.stored}, {"skipped", r.skipped}};
    const QString text = QStringLiteral("%1 oscillograms on the device: %2 stored, %3 stored before")
                             .arg(r.deviceCount)
                             .arg(r.stored)
                             .arg(r.skipped);
    if (!r.storeError.isEmpty()) return out.failedSummary(CliError::kDatabase, r.storeError, counts, text);
    if (r.otherMaster)
        return out.failedSummary(CliError::kOtherMaster,
            QLatin1String(kOtherMasterWords) + QStringLiteral("; those copied are stored"), counts, text);
    // The count was not read, or the device was lost. The counts still go out as failure fields
    // marked summary, and as a plain text line outside JSON mode. session.failure then reports the
    // link error.
    if (!r.countRead || r.deviceLost) {
        QJsonObject fields = counts;
        fields.insert(QStringLiteral("summary"), true);
        out.addFailureFields(fields);
        if (!out.json()) out.line(text);
        return session.failure(out);
    }
    if (r.cancelled)
        return out.failedSummary(
            CliError::kInterrupted, QStringLiteral("the copy was interrupted"), counts, text);
    return out.summary(counts, text);
}

// number matters only when all is false. station starts from AppSettings' StationName. serial is
// set by --serial-number or later by runExport.
struct ExportWords {
    bool all = false;
    qint64 number = 0;
    QString dir;
    OscillogramFileFormat format = OscillogramFileFormat::Comtrade;
    QString station = AppSettings().StationName;
    std::optional<quint32> serial;
};

// Returns an empty string on success, otherwise the usage message. Only --format, --station and
// --serial-number take a value, and they can appear anywhere. Any other word, even one starting
// with "--", is positional and makes the count check fail. The format accepts csv or comtrade
// only; the default is COMTRADE.
QString parseExport(const QStringList &words, ExportWords &e)
{
    QStringList plain;
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w == QLatin1String("--format") || w == QLatin1String("--station") ||
            w == QLatin1String("--serial-number")) {
            if (i + 1 >= words.size()) return w + QStringLiteral(" needs a value");
            const QString v = words[++i];
            if (w == QLatin1String("--station")) {
                e.station = v;
            } else if (w == QLatin1String("--serial-number")) {
                bool ok = false;
                e.serial = v.toUInt(&ok);
                if (!ok) return QStringLiteral("bad serial number ") + v;
            } else if (v == QLatin1String("csv")) {
                e.format = OscillogramFileFormat::Csv;
            } else if (v != QLatin1String("comtrade")) {
                return QStringLiteral("unknown format ") + v;
            }
        } else {
            plain << w;
        }
    }
    if (plain.size() != 2) return QStringLiteral("export N|all DIR");
    e.all = plain[0] == QLatin1String("all");
    bool ok = e.all;
    if (!e.all) e.number = plain[0].toLongLong(&ok);
    // "all" passes the check directly. A number must parse and be at least 1, so "0" and "-3" are
    // refused.
    if (!ok || (!e.all && e.number < 1)) return QStringLiteral("bad oscillogram number ") + plain[0];
    e.dir = plain[1];
    // The target directory must already exist; it is not created.
    if (!QDir(e.dir).exists()) return QStringLiteral("no directory ") + e.dir;
    return QString();
}

QString exportedText(int written, const QString &dir)
{
    return QStringLiteral("%1 oscillograms exported to %2").arg(written).arg(dir);
}

// The serial number comes from --serial-number. Failing that, it is read from the device when
// --tcp or --serial is given. Failing both, it is the only device whose oscillograms the database
// holds. The link is used only for that read.
int runExport(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    ExportWords e;
    if (const QString why = parseExport(words, e); !why.isEmpty()) return out.usage(why);
    std::optional<CliSession> session;
    if (!e.serial && (!o.host.isEmpty() || !o.serialPath.isEmpty())) {
        session.emplace(o);
        if (const int status = session->open(out)) return status;
        e.serial = readSerial(*session, o.linkAddress());
        if (!e.serial) return session->failure(out);
    }
    if (!e.serial) {
        // Without a link or --serial-number: the only device of the database.
        DatabaseConnection db;
        // This connection only lists the stored devices. openDatabase below opens the database
        // again for the chosen serial number.
        if (const int status = openExistingWorkingDatabase(o, db, out)) return status;
        const QList<quint32> serials = storedDeviceSerials(db, Journal::Oscillograms);
        if (serials.isEmpty())
            return out.fail(
                CliError::kDatabase, QStringLiteral("the database holds no device's oscillograms"));
        if (serials.size() > 1)
            return out.usage(QStringLiteral("the database holds several devices; give --serial-number"));
        e.serial = serials.first();
    }
    DeviceDatabase d;
    if (const int status = openDatabase(o, *e.serial, d, out)) return status;
    QString error;
    const QVector<StoredOscillogram> rows = storedOscillograms(d.db, d.table, true, &error);
    if (!error.isEmpty()) return out.fail(CliError::kDatabase, error);
    const QString serial = QString::number(*e.serial);
    int written = 0;
    for (const StoredOscillogram &s : rows) {
        // With a number, the other rows are skipped. The loop does not stop at a match, so rows
        // sharing that number are all written.
        if (!e.all && s.number != e.number) continue;
        const QString base = QDir(e.dir).filePath(oscillogramFileBase(serial, s));
        FileWriteFailure failure;
        const QStringList files =
            exportOscillogram(s, e.format, base, e.station, serial, workingDatabaseFiles(o), &failure);
        // An empty file list means the write failed. The export stops at that oscillogram, and the
        // summary gives the count written before it.
        if (files.isEmpty())
            return out.failedSummary(
                CliError::kFile, failure.text(), {{"written", written}}, exportedText(written, e.dir));
        ++written;
        out.result({{"number", s.number}, {"time", isoTime(s.dateTime)},
                       {"files", QJsonArray::fromStringList(files)}},
            files.join(QLatin1Char(' ')));
    }
    // A missing number is kNotFound. "all" over an empty table succeeds with written 0.
    if (!e.all && written == 0)
        return out.fail(CliError::kNotFound, QStringLiteral("no stored oscillogram number %1").arg(e.number));
    return out.summary(
        {{"written", written}, {"dir", QFileInfo(e.dir).absoluteFilePath()}}, exportedText(written, e.dir));
}

}  // namespace

// Export works from the database alone, so it is dispatched before the link checks. List, download
// and copy need --tcp or --serial. Download needs exactly one word that toInt accepts as a number.
int runOscillogramsAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    const QString what = words.value(0);
    if (what == QLatin1String("export")) return runExport(o, words.mid(1), out);
    int wanted = 0;
    if (what == QLatin1String("download")) {
        bool ok = words.size() == 2;
        if (ok) wanted = words[1].toInt(&ok);
        if (!ok) return out.usage(QStringLiteral("download N"));
    } else if ((what != QLatin1String("list") && what != QLatin1String("copy")) || words.size() != 1) {
        return out.usage(QStringLiteral("oscillograms list | download N | copy | export N|all DIR"));
    }
    if (o.host.isEmpty() && o.serialPath.isEmpty())
        return out.usage(QStringLiteral("give one of --tcp and --serial"));
    CliSession session(o);
    if (const int status = session.open(out)) return status;
    if (what == QLatin1String("list")) return runList(session, o, out);
    if (what == QLatin1String("copy")) return runCopy(session, o, out);
    return runDownload(session, o, wanted, out);
}
