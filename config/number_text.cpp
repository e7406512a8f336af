/*
 * Converts numbers to and from the texts of the configuration editors, using the default locale
 * with grouping turned off in both directions. Formatting rounds through RoundToPower and prints
 * up to 15 significant digits. Parsing trims blanks and accepts only finite results.
 * normaliseDecimalSeparator retries a failing text with the other decimal separator.
 */
#include "config/number_text.h"

#include "modbus/round_to_power.h"

#include <cmath>

QLocale editorLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QString formatGeneral(double value)
{
    // Negative zero compares equal to zero, so this assignment stores positive zero before
    // formatting.
    if (value == 0) value = 0;  // no "-0"
    return editorLocale().toString(value, 'g', 15);
}

QString formatRounded(double value, int decimals)
{
    return formatGeneral(RoundToPower(value, -decimals));
}

double roundedValue(double value, int decimals)
{
    return QString::number(RoundToPower(value, -decimals), 'g', 15).toDouble();
}

bool parseEditorDouble(const QString &text, double *value)
{
    bool ok = false;
    const double v = editorLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool parseEditorInteger(const QString &text, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return false;
    *value = v;
    return true;
}

QString normaliseDecimalSeparator(const QString &text)
{
    double unused = 0;
    // A text that already parses is returned unchanged, so only a failing text has its separator
    // swapped.
    if (parseEditorDouble(text, &unused)) return text;
    const QString separator = editorLocale().decimalPoint();
    QString out = text;
    if (separator == QLatin1String(",")) {
        const int at = out.indexOf(QLatin1Char('.'));
        if (at >= 0) out[at] = QLatin1Char(',');
    } else if (separator == QLatin1String(".")) {
        const int at = out.indexOf(QLatin1Char(','));
        if (at >= 0) out[at] = QLatin1Char('.');
    }
    return out;
}
