#include "config/config_json.h"

#include "config/config_fields.h"
#include "config/number_text.h"

#include <QJsonArray>

namespace {

template<class R>
void addFields(QJsonObject &o, const QVector<ConfigField<R>> &rows, const R &rec)
{
    for (const ConfigField<R> &f : rows) {
        const double v = f.value(rec);
        // Scaled values as shown: rounded to their decimals, not the float's binary tail.
        o.insert(QLatin1String(f.name),
            f.isReal() ? QJsonValue(RoundedValue(v, f.decimals)) : QJsonValue(qint64(v)));
    }
}

}  // namespace

QJsonObject DeviceConfigJson(const DeviceConfig &config)
{
    QJsonObject o;
    addFields(o, DeviceConfigFields(), config);
    o.insert(QStringLiteral("DeviceProgramVersionName"), config.DeviceProgramVersionName);
    return o;
}

QJsonObject ControlConfigJson(const ControlConfig &config)
{
    QJsonObject o;
    addFields(o, ControlConfigFields(), config);
    QJsonArray drives;
    for (const DriveConfig &d : config.Drive) {
        QJsonObject drive;
        addFields(drive, DriveConfigFields(), d);
        drives.append(drive);
    }
    o.insert(QStringLiteral("Drive"), drives);
    return o;
}
