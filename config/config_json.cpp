/*
 * Converts the device and control configuration records into JSON objects, and converts such
 * objects back into editor texts keyed by control name. Writing walks the field tables with
 * addFields. The device block also gets the firmware name, and the control block gets a Drives
 * array with one numbered object per drive. Reading passes each member of a block through
 * applyBlock, which finds its field by name and converts the number with textOf. It stops at the
 * first member that fails and puts that member's path and the reason in error. Texts inserted
 * before the failure stay in the map.
 */
#include "config/config_json.h"

#include "config/config_fields.h"
#include "config/number_text.h"

#include <QJsonArray>

#include <cmath>

namespace {

template<class R>
void addFields(QJsonObject &o, const QVector<ConfigField<R>> &rows, const R &rec)
{
    // Each table row becomes one member under the field's name; QJsonObject keys are unique, so a
    // repeated name would keep only the last value.
    for (const ConfigField<R> &f : rows) {
        // Real fields are rounded to their decimals; integer fields pass through qint64.
        const double v = f.value(rec);
        // Scaled values as shown: rounded to their decimals, not the float's binary tail.
        o.insert(QLatin1String(f.name),
            f.isReal() ? QJsonValue(roundedValue(v, f.decimals)) : QJsonValue(qint64(v)));
    }
}

// Linear search by exact name. The returned pointer points into rows, so it is valid only as long
// as that vector is.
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
    // Only JSON numbers pass. Strings, booleans, null and arrays are refused, even a string like
    // "1".
    if (!v.isDouble()) {
        *why = QStringLiteral("a number is expected");
        return false;
    }
    const double x = v.toDouble();
    switch (f.editor) {
    case EditorKind::CheckBox:
        // Exactly 0 or 1: 0.5 or 2 is refused with this reason.
        if (x != 0 && x != 1) {
            *why = QStringLiteral("0 or 1 is expected");
            return false;
        }
        *text = QString::fromUtf8(x == 1 ? kYesText : kNoText);
        return true;
    case EditorKind::ChoiceCombo:
        *text = x == std::trunc(x) && std::fabs(x) < 1e9 ? choiceText(f.choices, int(x)) : QString();
        if (text->isNull()) {
            QStringList codes;
            for (const ChoiceItem &item : choiceItems(f.choices)) codes << QString::number(item.code);
            *why = QStringLiteral("%1 is not one of the codes %2").arg(formatGeneral(x), codes.join(", "));
            return false;
        }
        return true;
    default:
        break;
    }
    // Real fields accept any number with no range check, formatted by formatGeneral.
    if (f.isReal()) {
        *text = formatGeneral(x);
        return true;
    }
    // Integer fields: 3.0 gives "3", 3.5 is refused, and a magnitude above 1e15 is refused before
    // the qint64 cast.
    if (x != std::trunc(x) || std::fabs(x) > 1e15) {
        *why = QStringLiteral("%1 is not a whole number").arg(formatGeneral(x));
        return false;
    }
    *text = QString::number(qint64(x));
    return true;
}

template<class R>
bool applyBlock(const QVector<ConfigField<R>> &rows, const QJsonObject &block, int drive,
    const QString &prefix, const QStringList &skipped, EditorTexts *texts, QString *error)
{
    // Members are visited in the object's key order, so the reported error is the first failing
    // key in that order, not in the file's order.
    for (auto it = block.begin(); it != block.end(); ++it) {
        if (skipped.contains(it.key())) continue;
        const ConfigField<R> *f = findField(rows, it.key());
        // why starts as "unknown field", so a name with no row is reported with that reason, since
        // textOf is never reached.
        QString text, why = QStringLiteral("unknown field");
        if (!f || !textOf(*f, it.value(), &text, &why)) {
            *error = prefix + it.key() + QStringLiteral(": ") + why;
            return false;
        }
        // The text is stored under the field's control name for this drive index, so the same
        // field name in two drives fills two different editors.
        texts->insert(f->controlName(drive), text);
    }
    return true;
}

}  // namespace

bool applyDeviceJson(const QJsonObject &block, EditorTexts *texts, QString *error)
{
    // Drive index 0 and an empty prefix: device members are reported by their bare name.
    return applyBlock(deviceConfigFields(), block, 0, QString(), {QStringLiteral("DeviceProgramVersionName")},
        texts, error);
}

bool applyControlJson(const QJsonObject &block, EditorTexts *texts, QString *error)
{
    // Top-level members are handled first, with Drives skipped there. An error in a top member is
    // therefore reported before any drive is looked at.
    if (!applyBlock(controlConfigFields(), block, 0, QString(), {QStringLiteral("Drives")}, texts, error))
        return false;
    // A block without Drives leaves every drive editor's text as it was.
    if (!block.contains(QLatin1String("Drives"))) return true;
    const QJsonValue drives = block.value(QLatin1String("Drives"));
    // Fewer drives than kConfigDriveCount are accepted, and the missing drives keep their texts.
    // More drives are refused.
    if (!drives.isArray() || drives.toArray().size() > kConfigDriveCount) {
        *error = QStringLiteral("Drives: a list of up to 3 drives is expected");
        return false;
    }
    const QJsonArray list = drives.toArray();
    for (int d = 0; d < list.size(); ++d) {
        // The prefix gives paths like "Drives[1].K". chopped(1) drops the trailing dot when the
        // element itself is wrong, giving "Drives[1]".
        const QString prefix = QStringLiteral("Drives[%1].").arg(d);
        if (!list[d].isObject()) {
            *error = prefix.chopped(1) + QStringLiteral(": an object is expected");
            return false;
        }
        // The drive's number, when given, must be its place: the list is never reordered.
        const QJsonValue number = list[d].toObject().value(QLatin1String("Drive"));
        // Drive numbers are 1-based. Element 0 may omit Drive, but if present it must equal the
        // number 1. A string "1" differs from the number and fails.
        if (!number.isUndefined() && number != QJsonValue(d + 1)) {
            *error = prefix + QStringLiteral("Drive: %1 is expected here").arg(d + 1);
            return false;
        }
        if (!applyBlock(
                driveConfigFields(), list[d].toObject(), d, prefix, {QStringLiteral("Drive")}, texts, error))
            return false;
    }
    return true;
}

QJsonObject deviceConfigJson(const DeviceConfig &config)
{
    QJsonObject o;
    addFields(o, deviceConfigFields(), config);
    // The firmware name is added as a string after the numeric fields. applyDeviceJson skips this
    // member on the way back.
    o.insert(QStringLiteral("DeviceProgramVersionName"), config.DeviceProgramVersionName);
    return o;
}

QJsonObject controlConfigJson(const ControlConfig &config)
{
    QJsonObject o;
    addFields(o, controlConfigFields(), config);
    QJsonArray drives;
    for (int d = 0; d < kConfigDriveCount; ++d) {
        // Each drive object starts with its 1-based number, which applyControlJson checks against
        // the element's place.
        QJsonObject drive {{QStringLiteral("Drive"), d + 1}};
        addFields(drive, driveConfigFields(), config.Drive[d]);
        drives.append(drive);
    }
    o.insert(QStringLiteral("Drives"), drives);
    return o;
}
