#pragma once
// Dates as the grids, the list of stored oscillograms and the exports show them: a "/" of
// their pattern ("dd/MM/yyyy hh:mm:ss.zzz") stands for the system's date separator, so the
// dates read as the user's own settings write them ("05.03.2016" under ru_RU).
#include <QString>

class QLocale;

namespace DateTimeDays {

// The first mark between the fields of the locale's short date ("." for ru_RU, "-" for
// sv_SE); "/" when that date has none (C writes "d MMM yyyy").
QString dateSeparatorOf(const QLocale &locale);
// dateSeparatorOf(QLocale::system()), taken once.
QString systemDateSeparator();
// The pattern with each "/" outside quotes replaced by the quoted separator.
QString withDateSeparator(const QString &pattern, const QString &separator);
// format() of the pattern with the system's date separator.
QString formatShown(double value, const QString &pattern);

}  // namespace DateTimeDays
