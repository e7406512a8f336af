// datafile save FILE [--serial-number S] | check FILE: a device data file written from the
// working database (the file in --data-dir, or --database URL; the device given, or the only
// one it holds), and the checks the workstation runs before it loads a file, reported.
#include "cli/cli_actions.h"
#include "database/database_connection.h"
#include "database/device_data_file.h"
#include "database/device_tables.h"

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
    a.verb = plain[0];
    a.path = plain[1];
    return QString();
}

int check(const DataFileArgs &a, const CliOutput &out)
{
    const QString file = QFileInfo(a.path).absoluteFilePath();
    out.addFailureFields({{"file", file}});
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

int save(const CliOptions &o, DataFileArgs a, const CliOutput &out)
{
    DatabaseConnection db;
    if (const int status = openExistingWorkingDatabase(o, db, out)) return status;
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
    // On a server the name is USER@HOST:PORT/DBNAME, no file to protect.
    if (!db.isServer() && isProtectedDataFileTarget(a.path, {db.filePath()}))
        return out.fail(CliError::kFile, QStringLiteral("the target is the working database"));
    const DataFileWriteResult w = writeDeviceDataFile(db, qint32(*a.serial), a.path);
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
