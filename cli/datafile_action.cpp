// datafile save FILE [--serial-number S] | check FILE: a device data file written from the
// working database (the file in --data-dir, or --database URL; the device given, or the only
// one it holds), and the checks the workstation runs before it loads a file, reported. With a
// link, save first reads the device into the working database as the workstation's save does.
#include "cli/cli_actions.h"
#include "cli/cli_config_report.h"
#include "cli/cli_download.h"
#include "cli/cli_session.h"
#include "common/bounded_file.h"
#include "config/config_database.h"
#include "database/database_connection.h"
#include "database/database_files.h"
#include "database/device_data_file.h"
#include "database/device_tables.h"
#include "devicedata/records.h"
#include "devices/device_identity.h"
#include "journals/journal_download.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "oscillograms/oscillogram_download.h"
#include "oscillograms/oscillogram_progress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

struct DataFileArgs {
    QString verb;
    QString path;
    std::optional<quint32> serial;
};

QString parseArgs(const QStringList &words, DataFileArgs &a)
{
    QStringList plain;
    for (int i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (w != QLatin1String("--serial-number")) {
            plain << w;
            continue;
        }
        if (i + 1 >= words.size()) return w + QStringLiteral(" needs a value");
        bool ok = false;
        const qulonglong n = words[++i].toULongLong(&ok);
        if (!ok || n > 0xFFFFFFFFull)
            return QStringLiteral("--serial-number: not a serial number: ") + words[i];
        a.serial = quint32(n);
    }
    if (plain.size() != 2 || (plain[0] != QLatin1String("save") && plain[0] != QLatin1String("check")))
        return QStringLiteral("datafile takes save FILE or check FILE");
    if (plain[0] == QLatin1String("check") && a.serial)
        return QStringLiteral("datafile check takes no --serial-number");
    if (plain[1] == QLatin1String("-"))
        return QStringLiteral("a data file is a database, not a stream: give a file name, not -");
    a.verb = plain[0];
    a.path = plain[1];
    return QString();
}

int check(const DataFileArgs &a, const CliOutput &out)
{
    const QString file = QFileInfo(a.path).absoluteFilePath();
    out.addFailureFields({{"file", file}});
    // What is at the path, in words, before SQLite is given it (a FIFO would hold the open).
    BoundedFileContents seen;
    seen.status = checkRegularFile(a.path, &seen.error);
    if (seen.status != BoundedFileStatus::Ok)
        return out.fail(CliError::kFile, a.path + QStringLiteral(": ") + boundedFileReason(seen, 0), 2);
    DatabaseConnection db;
    const DatabaseConnection::OpenResult opened = db.openDataFile(a.path);
    if (!opened.ok)
        return out.fail(CliError::kFile, QStringLiteral("not a device data file: ") + opened.error, 2);
    const DataFileCheck c = checkDeviceDataFile(db);
    if (!c.valid) {
        const QJsonObject serial {{"serial_number", qint64(c.serialNumber)}};
        return out.fail(CliError::kFile, QStringLiteral("not a device data file: ") + c.error, 2,
            c.serialFound ? serial : QJsonObject());
    }
    out.result({{"file", file}, {"serial_number", qint64(c.serialNumber)},
                   {"tables", QJsonArray::fromStringList(db.tableNames())}},
        QStringLiteral("%1: device data file of %2").arg(a.path).arg(c.serialNumber));
    return 0;
}

// A step of reading the device that failed: reported with its name; the exit status.
int stepFailed(const CliOutput &out, const QString &step, const QString &kind, const QString &message,
    QJsonObject fields = {})
{
    fields.insert(QStringLiteral("step"), step);
    return out.fail(kind, step + QStringLiteral(": ") + message, 1, fields);
}

// What the workstation's save reads before it writes the file, into the working database:
// the device's configuration and control rows, its three journals and its oscillograms.
// 0, or the status of the failure reported (the rows read so far stay stored).
int readDevice(
    const CliOptions &o, CliSession &session, DatabaseConnection &db, quint32 *serial, const CliOutput &out)
{
    RequestEngine &engine = session.engine();
    const auto linkFailed = [&](const QString &step) {
        out.addFailureFields({{QStringLiteral("step"), step}});
        return session.failure(out, step);
    };
    // The identity's serial number names the device's tables and rows.
    if (!engine.sendCommand(CmdReadDeviceIdentity, o.linkAddress()))
        return linkFailed(QStringLiteral("identity"));
    const DeviceIdentity id =
        decodeDeviceIdentity(engine.replyBuffer(), engine.useTcp() ? kTcpDataOffset : kRtuDataOffset);
    *serial = quint32(id.serialNumber);
    const EnsureTablesResult tables = ensureDeviceTables(db, *serial);
    if (!tables.ok) return stepFailed(out, QStringLiteral("identity"), CliError::kDatabase, tables.error);

    ConfigCliReport report = cliConfigReport(session, o, out);
    report.identity = [&id](EditorTexts *texts, int *) {
        insertIdentityTexts(id, texts);
        return true;
    };
    report.requestFailed = [&](const QString &) { return linkFailed(QStringLiteral("configuration")); };
    EditorTexts texts;
    if (const int status = readConfigurationTexts(engine, o.linkAddress(), report, &texts)) return status;
    QString error;
    if (!storeConfigRow(db, ConfigTable::Device, *serial, deviceRowFromTexts(texts), &error) ||
        !storeConfigRow(db, ConfigTable::Control, *serial, controlRowFromTexts(texts), &error))
        return stepFailed(out, QStringLiteral("configuration"), CliError::kDatabase, error);

    // The decoders write here until the last request of the run.
    DeviceDataState data;
    for (Journal j : {Journal::Events, Journal::Measurements, Journal::Switchings}) {
        DownloadRunOptions d;
        d.kind = j;
        CliJournalProgress progress(out, false);
        const JournalDownloadResult res = downloadJournalInto(d, engine, data, o.linkAddress(), db,
            tables.names.name(j), progress.progress(), abandonedDownload(out));
        if (res.complete()) continue;
        const DownloadStop stop = downloadStop(res);
        QJsonObject fields {
            {QStringLiteral("on_device"), res.deviceCount}, {QStringLiteral("read"), res.read}};
        if (res.stopFailure == RequestFailure::Exception)
            fields.insert(QStringLiteral("exception_code"), res.exceptionCode);
        return stepFailed(out, journalName(j), stop.kind, stop.message, fields);
    }

    OscillogramProgress silent;
    const OscillogramCopyResult r =
        OscillogramDownload(engine, silent).copyAll(o.linkAddress(), db, tables.names.OscillogramsTableName);
    const QString step = QStringLiteral("oscillograms");
    if (!r.storeError.isEmpty()) return stepFailed(out, step, CliError::kDatabase, r.storeError);
    if (r.otherMaster)
        return stepFailed(out, step, CliError::kOtherMaster,
            QLatin1String(kOtherMasterWords) + QStringLiteral("; those copied are stored"));
    if (!r.started || !r.countRead || r.deviceLost) return linkFailed(step);
    if (r.cancelled) return stepFailed(out, step, CliError::kInterrupted, QStringLiteral("interrupted"));
    return 0;
}

int save(const CliOptions &o, DataFileArgs a, const CliOutput &out)
{
    const bool link = !o.host.isEmpty() || !o.serialPath.isEmpty();
    if (link && a.serial)
        return out.usage(
            QStringLiteral("with --tcp or --serial the device names itself; no --serial-number"));
    DatabaseConnection db;
    if (!link) {
        if (const int status = openExistingWorkingDatabase(o, db, out)) return status;
    } else {
        // The device's data go into the working database, made when absent, as a download's.
        const QString dir = o.dataDir.isEmpty() ? QCoreApplication::applicationDirPath() : o.dataDir;
        const auto opened = db.openWorking(dir, o.database);
        if (!opened.ok) return out.fail(CliError::kDatabase, opened.error);
    }
    ProtectedFiles open = workingDatabaseFiles(o);
    addOpenDatabase(open, db);
    if (open.covers(a.path))
        return out.fail(CliError::kFile, QStringLiteral("the target is the working database"));
    if (link) {
        CliSession session(o);
        if (const int status = session.open(out)) return status;
        quint32 serial = 0;
        if (const int status = readDevice(o, session, db, &serial, out)) return status;
        a.serial = serial;
    }
    if (!a.serial) {
        const QList<quint32> serials = storedDeviceSerials(db, Journal::Measurements);
        if (serials.isEmpty())
            return out.fail(CliError::kDatabase, QStringLiteral("the database holds no device"));
        if (serials.size() > 1)
            return out.usage(QStringLiteral("the database holds several devices; give --serial-number"));
        a.serial = serials.first();
    }
    if (!db.hasTable(DeviceTableNames::forSerial(*a.serial).RecsArchiveTableName))
        return out.fail(CliError::kDatabase, QStringLiteral("no device %1 in the database").arg(*a.serial));
    // A file without the device's configuration rows does not load (datafile check refuses
    // it); without a link there is no device to read them from.
    for (const ConfigTable table : {ConfigTable::Device, ConfigTable::Control}) {
        ConfigRow row;
        QString error;
        if (!findConfigRow(db, table, *a.serial, &row, &error)) return out.fail(CliError::kDatabase, error);
        if (row.isEmpty())
            return out.fail(CliError::kDatabase,
                QStringLiteral("the database holds no configuration of device %1, and a data file without "
                               "it does not load: save it with --tcp or --serial (the configuration is read "
                               "first); no file written")
                    .arg(*a.serial));
    }
    const DataFileWriteResult w = writeDeviceDataFile(db, qint32(*a.serial), a.path, open);
    if (w.file.kind != FileWriteFailure::None) return out.fail(CliError::kFile, w.file.text());
    if (!w.ok) return out.fail(CliError::kDatabase, w.error);
    const QString file = QFileInfo(a.path).absoluteFilePath();
    out.result({{"file", file}, {"serial_number", qint64(qint32(*a.serial))}, {"records", w.records}},
        QStringLiteral("%1 records of device %2 saved to %3")
            .arg(w.records)
            .arg(qint32(*a.serial))
            .arg(a.path));
    return 0;
}

}  // namespace

int runDataFileAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    DataFileArgs a;
    if (const QString why = parseArgs(words, a); !why.isEmpty()) return out.usage(why);
    return a.verb == QLatin1String("check") ? check(a, out) : save(o, a, out);
}
