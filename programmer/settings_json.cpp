/*
 * Converts between the parsed description and its JSON form. pagesOf groups each page's value
 * controls with the label just before them, and settingsToJson prints those groups.
 * applySettingsJson finds each edited control by page name and index among the same groups and
 * writes its value at the item's offset. It works on a copy that replaces the description only
 * once every control passes, and it runs settingsJsonFormError first.
 */
#include "programmer/settings_json.h"

#include "programmer/settings_description.h"

#include <QJsonArray>
#include <QPair>
#include <QSet>

#include <optional>

namespace {

struct PageControls {
    QString name;
    QVector<SettingsItem> controls;
    QVector<QString> labels;  // the label before each control
};

QVector<PageControls> pagesOf(const QByteArray &description)
{
    QVector<PageControls> pages;
    QString lastLabel;
    for (const SettingsItem &item : parseSettingsDescription(description).items) {
        if (item.kind == SettingsItem::Page) {
            // A new page drops any label still pending from the page before.
            pages.append({item.text, {}, {}});
            lastLabel.clear();
        } else if (item.kind == SettingsItem::Label) {
            // Only the latest label counts: with two labels in a row, the second names the next
            // control.
            lastLabel = item.text;
        } else if (!pages.isEmpty()) {
            pages.last().controls << item;
            pages.last().labels << lastLabel;
            lastLabel.clear();  // a label names one control
        }
    }
    return pages;
}

QString kindName(SettingsItem::Kind kind)
{
    switch (kind) {
    case SettingsItem::Number:
        return QStringLiteral("number");
    case SettingsItem::CheckBox:
        return QStringLiteral("check_box");
    case SettingsItem::List:
        return QStringLiteral("list");
    default:
        // Page and Label get an empty name; pagesOf never puts them among the controls.
        return QString();
    }
}

QJsonObject controlToJson(const SettingsItem &item, int index, const QString &label)
{
    QJsonObject c {{"index", index}, {"kind", kindName(item.kind)}};
    if (!label.isEmpty()) c.insert(QStringLiteral("label"), label);
    switch (item.kind) {
    case SettingsItem::Number:
        c.insert(QStringLiteral("value"), item.value);
        c.insert(QStringLiteral("minimum"), item.minimum);
        c.insert(QStringLiteral("maximum"), item.maximum);
        break;
    case SettingsItem::CheckBox:
        c.insert(QStringLiteral("value"), item.checked);
        break;
    case SettingsItem::List: {
        QJsonArray items;
        for (qint32 code : item.codes) items.append(code);
        c.insert(QStringLiteral("value"),
            item.selectedIndex >= 0 ? QJsonValue(item.codes.at(item.selectedIndex)) : QJsonValue());
        c.insert(QStringLiteral("items"), items);
        break;
    }
    default:
        break;
    }
    return c;
}

// A whole number from JSON (1 and 1.0 alike), or nothing.
std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    // Rejects values outside the qint32 range and fractions: 2.5 truncates to 2 and fails the
    // equality test, while 3.0 passes. NaN fails the test too.
    if (d < -2147483648.0 || d > 2147483647.0 || d != static_cast<double>(static_cast<qint64>(d)))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Puts one control's new value into `description`; returns what is wrong with it.
QString applyControl(const SettingsItem &item, const QJsonObject &c, QByteArray &description)
{
    const QJsonValue value = c.value(QStringLiteral("value"));
    // An explicit null is defined, so it goes on to the kind checks below.
    if (value.isUndefined()) return QStringLiteral("has no \"value\"");
    switch (item.kind) {
    case SettingsItem::Number: {
        const auto v = wholeNumber(value);
        // The bounds are the description's own: 11 against 0..10 is refused.
        if (!v || *v < item.minimum || *v > item.maximum)
            return QStringLiteral("needs a whole number from %1 to %2").arg(item.minimum).arg(item.maximum);
        putSettingsNumber(description, item.offset, static_cast<int>(*v));
        return QString();
    }
    case SettingsItem::CheckBox:
        if (!value.isBool()) return QStringLiteral("needs true or false");
        putSettingsCheckBox(description, item.offset, value.toBool());
        return QString();
    case SettingsItem::List: {
        // A list whose code matches no item reads as null; null written back leaves it so.
        if (value.isNull() && item.selectedIndex < 0) return QString();
        const auto v = wholeNumber(value);
        // The value must equal one of the list's codes exactly.
        if (!v || !item.codes.contains(static_cast<qint32>(*v)))
            return QStringLiteral("needs one of its items");
        putSettingsListCode(description, item.offset, static_cast<qint32>(*v));
        return QString();
    }
    default:
        // Not reached for controls from pagesOf, which holds only the three value kinds.
        return QStringLiteral("has no value");
    }
}

}  // namespace

QJsonObject settingsToJson(const QByteArray &description, quint32 settingsValue)
{
    QJsonArray pages;
    for (const PageControls &p : pagesOf(description)) {
        QJsonArray controls;
        for (int i = 0; i < p.controls.size(); ++i)
            controls.append(controlToJson(p.controls[i], i, p.labels[i]));
        pages.append(QJsonObject {{"name", p.name}, {"controls", controls}});
    }
    // Widened to qint64 so values of 2^31 and above stay positive in JSON.
    return {{"settings_value", static_cast<qint64>(settingsValue)}, {"pages", pages}};
}

QString settingsJsonFormError(const QJsonObject &edit)
{
    const QJsonValue pagesValue = edit.value(QStringLiteral("pages"));
    if (!pagesValue.isArray()) return QStringLiteral("no \"pages\" list");
    // Keyed by page name and index. A control with no whole-number index is skipped here, and
    // applySettingsJson refuses it later.
    QSet<QPair<QString, qint64>> seen;
    for (const QJsonValue &pv : pagesValue.toArray()) {
        const QJsonObject po = pv.toObject();
        // A missing or non-string name reads as an empty name, in this check and in
        // applySettingsJson alike.
        const QString name = po.value(QStringLiteral("name")).toString();
        for (const QJsonValue &cv : po.value(QStringLiteral("controls")).toArray()) {
            const auto index = wholeNumber(cv.toObject().value(QStringLiteral("index")));
            if (!index) continue;  // told with the device's description at hand
            if (seen.contains({name, *index}))
                return QStringLiteral("page \"%1\", control %2 is listed twice").arg(name).arg(*index);
            seen.insert({name, *index});
        }
    }
    return QString();
}

QString applySettingsJson(const QJsonObject &edit, QByteArray &description)
{
    if (const QString why = settingsJsonFormError(edit); !why.isEmpty()) return why;
    const QJsonValue pagesValue = edit.value(QStringLiteral("pages"));
    const QVector<PageControls> pages = pagesOf(description);
    // Edits go into a copy, so a refusal partway through leaves description untouched.
    QByteArray changed = description;
    for (const QJsonValue &pv : pagesValue.toArray()) {
        const QJsonObject po = pv.toObject();
        const QString name = po.value(QStringLiteral("name")).toString();
        const PageControls *page = nullptr;
        for (const PageControls &p : pages)
            if (p.name == name && !page) page = &p;
        if (!page) return QStringLiteral("the device has no page \"%1\"").arg(name);
        for (const QJsonValue &cv : po.value(QStringLiteral("controls")).toArray()) {
            const QJsonObject c = cv.toObject();
            const auto index = wholeNumber(c.value(QStringLiteral("index")));
            // A missing or fractional index, or one past the page's controls, refuses the whole
            // edit.
            if (!index || *index < 0 || *index >= page->controls.size())
                return QStringLiteral("page \"%1\": no control with that index").arg(name);
            const SettingsItem &item = page->controls.at(static_cast<int>(*index));
            const QString where = QStringLiteral("page \"%1\", control %2").arg(name).arg(*index);
            const QJsonValue kind = c.value(QStringLiteral("kind"));
            // kind may be left out; when given it must match, so "list" sent for a number gives
            // "... is a number".
            if (!kind.isUndefined() && kind.toString() != kindName(item.kind))
                return where + QStringLiteral(" is a ") + kindName(item.kind);
            const QString why = applyControl(item, c, changed);
            if (!why.isEmpty()) return where + QLatin1Char(' ') + why;
        }
    }
    // Reached only when every listed control was accepted.
    description = changed;
    return QString();
}
