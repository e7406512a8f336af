#include "config/config_json.h"

#include "config/config_fields.h"
#include "config/number_text.h"

#include <QJsonArray>

#include <cmath>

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

template<class R>
const ConfigField<R> *findField(const QVector<ConfigField<R>> &rows, const QString &name)
{
    for (const ConfigField<R> &f : rows)
        if (name == QLatin1String(f.name)) return &f;
    return nullptr;
}

// The editor text of one JSON value; false with `why` when there is none.
template<class R>
bool textOf(const ConfigField<R> &f, const QJsonValue &v, QString *text, QString *why)
{
    if (!v.isDouble()) {
        *why = QStringLiteral("a number is expected");
        return false;
    }
    const double x = v.toDouble();
    switch (f.editor) {
    case EditorKind::CheckBox:
        if (x != 0 && x != 1) {
            *why = QStringLiteral("0 or 1 is expected");
            return false;
        }
        *text = QString::fromUtf8(x == 1 ? YesText : NoText);
        return true;
    case EditorKind::ChoiceCombo:
        *text = x == std::trunc(x) && std::fabs(x) < 1e9 ? ChoiceText(f.choices, int(x)) : QString();
        if (text->isNull()) {
            QStringList codes;
            for (const ChoiceItem &item : ChoiceItems(f.choices)) codes << QString::number(item.code);
            *why = QStringLiteral("%1 is not one of the codes %2").arg(FormatGeneral(x), codes.join(", "));
            return false;
        }
        return true;
    default:
        break;
    }
    if (f.isReal()) {
        *text = FormatGeneral(x);
        return true;
    }
    if (x != std::trunc(x) || std::fabs(x) > 1e15) {
        *why = QStringLiteral("%1 is not a whole number").arg(FormatGeneral(x));
        return false;
    }
    *text = QString::number(qint64(x));
    return true;
}

template<class R>
bool applyBlock(const QVector<ConfigField<R>> &rows, const QJsonObject &block, int drive,
    const QString &prefix, const QStringList &skipped, EditorTexts *texts, QString *error)
{
    for (auto it = block.begin(); it != block.end(); ++it) {
        if (skipped.contains(it.key())) continue;
        const ConfigField<R> *f = findField(rows, it.key());
        QString text, why = QStringLiteral("unknown field");
        if (!f || !textOf(*f, it.value(), &text, &why)) {
            *error = prefix + it.key() + QStringLiteral(": ") + why;
            return false;
        }
        texts->insert(f->controlName(drive), text);
    }
    return true;
}

}  // namespace

bool ApplyDeviceJson(const QJsonObject &block, EditorTexts *texts, QString *error)
{
    return applyBlock(DeviceConfigFields(), block, 0, QString(), {QStringLiteral("DeviceProgramVersionName")},
        texts, error);
}

bool ApplyControlJson(const QJsonObject &block, EditorTexts *texts, QString *error)
{
    if (!applyBlock(ControlConfigFields(), block, 0, QString(), {QStringLiteral("Drive")}, texts, error))
        return false;
    if (!block.contains(QLatin1String("Drive"))) return true;
    const QJsonValue drives = block.value(QLatin1String("Drive"));
    if (!drives.isArray() || drives.toArray().size() > ConfigDriveCount) {
        *error = QStringLiteral("Drive: a list of up to 3 drives is expected");
        return false;
    }
    const QJsonArray list = drives.toArray();
    for (int d = 0; d < list.size(); ++d) {
        const QString prefix = QStringLiteral("Drive[%1].").arg(d);
        if (!list[d].isObject()) {
            *error = prefix.chopped(1) + QStringLiteral(": an object is expected");
            return false;
        }
        if (!applyBlock(DriveConfigFields(), list[d].toObject(), d, prefix, {}, texts, error)) return false;
    }
    return true;
}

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
