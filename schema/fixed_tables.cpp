/*
 * Defines the fixed tables' names and key columns and serves them from function-local statics
 * built on first use. fixedTable searches that list for the exact name. fixedTablesScript reads
 * the creation script from the Qt resource once.
 */
#include "schema/fixed_tables.h"

#include <QFile>

const char *const kEventCodesTable = "ktzvkeventcodes";
const char *const kEventCodeColumn = "VIVEDIntCode";
const char *const kEventCodeTextColumn = "VIVEDStrCode";
const char *const kDeviceConfigTable = "ktzvkdeviceconfigparameters";
const char *const kControlConfigTable = "ktzvkcontrolconfigparameters";
const char *const kConfigRecNumberColumn = "VIVEDRecNumber";
const char *const kConfigSerialColumn = "VIVEDDeviceSerialNumber";

const QVector<FixedTable> &fixedTables()
{
    static const QVector<FixedTable> tables = {
        {QLatin1String(kEventCodesTable), {QLatin1String(kEventCodeColumn)}},
        {QLatin1String(kDeviceConfigTable), {QLatin1String(kConfigSerialColumn)}},
        {QLatin1String(kControlConfigTable), {QLatin1String(kConfigSerialColumn)}},
    };
    return tables;
}

const FixedTable *fixedTable(const QString &name)
{
    for (const FixedTable &t : fixedTables())
        if (t.name == name) return &t;
    return nullptr;
}

QString fixedTablesScript()
{
    static const QString text = [] {
        QFile f(QStringLiteral(":/schema/fixed_tables.sql"));
        // A resource that cannot be opened gives an empty script, and the empty script is cached
        // like a good one.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();
    return text;
}
