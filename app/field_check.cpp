/*
 * Reads and checks numeric field text for the settings dialogs. The readers trim the text and
 * leave the output untouched on failure. The checkers add a range test; on failure they show a
 * single error box through dialogs(), captioned "Ошибка ввода данных", and return false. Reals use
 * the default locale, which neither writes nor accepts group separators.
 */
#include "app/field_check.h"

#include "common/dialogs.h"

#include <QLocale>

#include <cmath>

namespace {
const QString kCaption = QStringLiteral("Ошибка ввода данных");

QLocale numberLocale()
{
    QLocale l;
    // RejectGroupSeparator makes text like "1 000" fail to read, and OmitGroupSeparator keeps
    // realText from writing one.
    l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return l;
}

bool refuse(const QString &text)
{
    dialogs().message(kCaption, text, DialogIcon::Error, {DialogButton::Ok});
    return false;
}
}  // namespace

bool readIntegerText(const QString &text, int *value)
{
    bool ok = false;
    // Base 10 is fixed, so "010" reads as 10 and "0x10" fails.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) *value = v;
    return ok;
}

bool readRealText(const QString &text, double *value)
{
    bool ok = false;
    const double v = numberLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

QString realText(double value)
{
    // Up to 15 significant digits: 0.1 gives "0,1" in a comma locale, not a long binary expansion.
    return numberLocale().toString(value, 'g', 15);
}

bool checkIntegerField(const QString &text, const QString &description, int lower, int upper)
{
    int v = 0;
    if (!readIntegerText(text, &v))
        return refuse(
            QStringLiteral("В качестве ") + description + QStringLiteral(" должно быть задано целое число!"));
    if (v < lower || v > upper)
        return refuse(QStringLiteral("Значением ") + description +
            QStringLiteral(" должно быть целое число в диапазоне от %1 до %2!").arg(lower).arg(upper));
    return true;
}

bool checkRealField(const QString &text, const QString &description, double lower, double upper)
{
    double v = 0;
    if (!readRealText(text, &v))
        return refuse(QStringLiteral("В качестве ") + description +
            QStringLiteral(" должно быть задано действительное число!"));
    // Beyond the float range the value is out of bounds anyway (and would not convert).
    const bool huge = std::fabs(v) > 1e30;
    // The bounds are converted to float as well, so a typed "0,1" equals a bound of 0.1 even
    // though the double values differ.
    const float value = huge ? 0.0f : static_cast<float>(v);
    if (huge || value < static_cast<float>(lower) || value > static_cast<float>(upper))
        return refuse(QStringLiteral("Значением ") + description +
            QStringLiteral(" должно быть действительное число в диапазоне от ") + realText(lower) +
            QStringLiteral(" до ") + realText(upper) + QStringLiteral("!"));
    return true;
}
