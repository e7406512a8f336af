#pragma once
// The number checks of the settings dialogs: a field's text read as an integer or as a real
// with the locale's decimal separator, held to its range, with the dialogs' messages.
#include <QString>

// Reads a decimal integer (blanks around it allowed).
bool readIntegerText(const QString &text, int *value);
// Reads a real number with the locale's decimal separator; infinities and NaN are no numbers.
bool readRealText(const QString &text, double *value);
// The general real text with the locale's decimal separator (5 gives "5", 0.2 gives "0,2").
QString realText(double value);

// Integer field: a message box and false when the text is not an integer or lies outside
// lower..upper.
bool checkIntegerField(const QString &text, const QString &description, int lower, int upper);
// Real field, compared in single precision with its bounds.
bool checkRealField(const QString &text, const QString &description, double lower, double upper);
