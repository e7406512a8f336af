#include "config/number_text.h"

#include "modbus/round_to_power.h"

#include <cmath>

QLocale EditorLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

QString FormatGeneral(double value)
{
    if (value == 0) value = 0;  // no "-0"
    return EditorLocale().toString(value, 'g', 15);
}

QString FormatRounded(double value, int decimals)
{
    return FormatGeneral(RoundToPower(value, -decimals));
}

double RoundedValue(double value, int decimals)
{
    return QString::number(RoundToPower(value, -decimals), 'g', 15).toDouble();
}

bool ParseEditorDouble(const QString &text, double *value)
{
    bool ok = false;
    const double v = EditorLocale().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseEditorInteger(const QString &text, qint64 *value)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return false;
    *value = v;
    return true;
}

QString NormaliseDecimalSeparator(const QString &text)
{
    double unused = 0;
    if (ParseEditorDouble(text, &unused)) return text;
    const QString separator = EditorLocale().decimalPoint();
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
