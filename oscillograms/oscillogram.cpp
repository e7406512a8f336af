/*
 * Formats, parses and scales oscillogram data. The stamp texts are built from zero-padded fields.
 * The list line puts a fixed-width prefix before the stamp so that stampOfListLine() can cut it
 * off again. samplesText() and parseSamplesText() convert samples to and from the stored
 * ';'-separated text. leftAxisRule() and widenByMargin() decide the plot range.
 */
#include "oscillograms/oscillogram.h"

#include "common/datetime_days.h"
#include "common/system_date_format.h"
#include "modbus/round_to_power.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString stamp(const OscillogramInfo &i, bool padHour)
{
    // With padHour false an hour of 9 reads "9:" instead of "09:"; every other field stays padded.
    return two(i.Day) + QLatin1Char('.') + two(i.Month) + QLatin1Char('.') + QString::number(i.Year) +
        QLatin1Char(' ') + (padHour ? two(i.Hour) : QString::number(i.Hour)) + QLatin1Char(':') +
        two(i.Minute) + QLatin1Char(':') + two(i.Second) + QLatin1Char('.') +
        QStringLiteral("%1").arg(i.Millisecond, 3, 10, QLatin1Char('0'));
}

QString driveDigit(int drive)
{
    return drive == 1 || drive == 2 ? QString::number(drive) : QStringLiteral("3");
}

}  // namespace

double oscillogramDateTime(const OscillogramInfo &i)
{
    return DateTimeDays::encode(i.Year, i.Month, i.Day, i.Hour, i.Minute, i.Second, i.Millisecond);
}

QString listStampText(const OscillogramInfo &info)
{
    return stamp(info, true);
}

QString loadedStampText(const OscillogramInfo &info)
{
    return stamp(info, false);
}

QString storedStampText(double dateTime)
{
    return DateTimeDays::formatShown(dateTime, QStringLiteral("dd/MM/yyyy hh:mm:ss.zzz"));
}

QString oscillogramListLine(int kind, int drive, const QString &stampText)
{
    const bool torque = kind == kOscillogramTorqueKind;
    QString line = QStringLiteral("    ") + (torque ? QStringLiteral("Момент ") : QStringLiteral("Ток ")) +
        QStringLiteral("привода ") + driveDigit(drive) + QLatin1Char(':');
    // The three extra blanks make a current line as long as a torque one: 4 + 4 + 8 + 1 + 1 + 3 +
    // 3 = 24 against 4 + 7 + 8 + 1 + 1 + 3 = 24.
    if (!torque) line += QStringLiteral("   ");
    return line + QStringLiteral("   ") + stampText;
}

QString stampOfListLine(const QString &line)
{
    // Depends on oscillogramListLine keeping the prefix at kOscillogramLinePrefix characters; a
    // shorter line gives an empty stamp.
    return line.mid(kOscillogramLinePrefix);
}

QString curveName(int kind, int drive)
{
    if (drive < 1 || drive > 3) return QString();
    return (kind == kOscillogramTorqueKind ? QStringLiteral("M_") : QStringLiteral("I_")) +
        QString::number(drive);
}

QString curveUnit(int kind)
{
    return kind == kOscillogramTorqueKind ? QStringLiteral("Н/м") : QStringLiteral("A");
}

QString curveAxisTitle(int kind, int drive)
{
    const QString name = curveName(kind, drive);
    return name.isEmpty() ? QString() : name + QLatin1Char(',') + curveUnit(kind);
}

double roundedSample(double value)
{
    const double r = RoundToPower(value, -1);
    // r == 0 also holds for -0.0, so every zero result comes back as positive zero.
    return r == 0 ? 0.0 : r;  // no "-0"
}

QString samplesText(const QVector<double> &samples)
{
    // Only the decimal separator comes from the locale: no group separators, no other minus
    // sign or digits, so that any reader that swaps "." and "," reads the text back.
    const QString point = QLocale().decimalPoint();
    QString text;
    text.reserve(samples.size() * 6);
    for (double s : samples) {
        // 'g' with 15 digits is the shortest form of a value rounded to one decimal.
        text += QString::number(roundedSample(s), 'g', 15).replace(QLatin1Char('.'), point);
        text += QLatin1Char(';');
    }
    return text;
}

QVector<double> parseSamplesText(const QString &text)
{
    // Pre-filled with zeros, so missing pieces stay 0; pieces past kOscillogramSamples, such as
    // the empty one after the last ';' of a full text, are not read.
    QVector<double> samples(kOscillogramSamples, 0.0);
    const QStringList pieces = text.split(QLatin1Char(';'));
    const int n = std::min<int>(kOscillogramSamples, pieces.size());
    for (int i = 0; i < n; ++i) {
        const QString piece = pieces[i].trimmed();
        bool ok = false;
        double v = piece.toDouble(&ok);
        if (!ok) {
            QString swapped = piece;
            for (QChar &c : swapped) {
                if (c == QLatin1Char('.'))
                    c = QLatin1Char(',');
                else if (c == QLatin1Char(','))
                    c = QLatin1Char('.');
            }
            v = swapped.toDouble(&ok);
        }
        // Non-finite values become 0, just like unreadable pieces.
        samples[i] = ok && std::isfinite(v) ? v : 0.0;
    }
    return samples;
}

LeftAxisRule leftAxisRule(const QVector<double> &samples)
{
    LeftAxisRule rule;
    if (samples.isEmpty()) return rule;
    const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
    // Truncation goes toward zero: samples from 0.4 to 0.9 give 0 and 0, hence [-2, 2]; samples
    // from 5.3 to 5.8 give 5 and 5, hence [-5, 15].
    const double min = std::trunc(*lo), max = std::trunc(*hi);
    if (min == 0 && max == 0) {
        rule = {false, -2, 2};
    } else if (min == max) {
        rule = {false, min - 10, max + 10};
    }
    return rule;
}

void widenByMargin(double &min, double &max)
{
    // E.g. a range 0..100 becomes -5..105; a range with min == max stays as it is.
    const double margin = 0.05 * (max - min);
    min -= margin;
    max += margin;
}
