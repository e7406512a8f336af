#pragma once
// Numbers as the configuration editors show and read them: the user's locale decides the
// decimal separator; no digit grouping either way.
#include <QLocale>
#include <QString>

// The default locale without group separators.
QLocale editorLocale();

// Shortest general form, up to 15 significant digits ("5", "0,6", "12255420").
QString formatGeneral(double value);
// Rounded half away from zero to `decimals` decimals, then in the general form.
QString formatRounded(double value, int decimals);

// The value as shown with `decimals` decimals, as the double nearest to that decimal text
// (0.6f gives exactly 0.6), for outputs that carry numbers rather than texts.
double roundedValue(double value, int decimals);

// A floating-point number in the editor locale; surrounding blanks are allowed.
bool parseEditorDouble(const QString &text, double *value);
// A decimal integer; surrounding blanks are allowed.
bool parseEditorInteger(const QString &text, qint64 *value);

// A text that does not convert keeps its value with the other separator: the first "." is
// replaced by "," on a "," system, the first "," by "." on a "." system.
QString normaliseDecimalSeparator(const QString &text);
