// The oscillogram's texts and rules: list lines, curve names, the stored samples text both
// ways, the left-axis rule.
#include "oscillograms/oscillogram.h"
#include "tests/support/run_locale.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The cases cover kind 1 as current and kind 2 as moment; an unknown kind 0 also gives the current
// text, and drives 7 and 0 both read as drive 3.
TEST(OscillogramTexts, ListLinesHaveTheirKindDriveAndA24CharacterPrefix)
{
    struct Case {
        int kind, drive;
        const char *prefix;
    } cases[] = {
        {1, 1, "    Ток привода 1:      "},
        {0, 2, "    Ток привода 2:      "},
        {2, 2, "    Момент привода 2:   "},
        {2, 3, "    Момент привода 3:   "},
        {1, 7, "    Ток привода 3:      "},
        {2, 0, "    Момент привода 3:   "},
    };
    const QString stamp = QStringLiteral("05.03.2016 09:07:02.045");
    for (const Case &c : cases) {
        const QString line = oscillogramListLine(c.kind, c.drive, stamp);
        EXPECT_EQ(line, QString::fromUtf8(c.prefix) + stamp) << c.kind << ' ' << c.drive;
        // The stamp must be recoverable from any line, whatever its prefix.
        EXPECT_EQ(stampOfListLine(line), stamp);
    }
}

// The same instant in three formats: the list pads the hour to "09", the loaded stamp does not.
TEST(OscillogramTexts, StampsPadAsEachPlaceWants)
{
    OscillogramInfo i;
    i.Year = 2016, i.Month = 3, i.Day = 5, i.Hour = 9, i.Minute = 7, i.Second = 2, i.Millisecond = 45;
    EXPECT_EQ(listStampText(i), QStringLiteral("05.03.2016 09:07:02.045"));
    EXPECT_EQ(loadedStampText(i), QStringLiteral("05.03.2016 9:07:02.045"));
    // The stored one's "/" is the system's date separator: "." in Russian, "/" under C.
    EXPECT_EQ(
        storedStampText(oscillogramDateTime(i)), runlocale::withDateSeparator("05/03/2016 09:07:02.045"));
    // An impossible month makes the date-time 0.0 instead of an exception.
    i.Month = 13;
    EXPECT_EQ(oscillogramDateTime(i), 0.0);
}

TEST(OscillogramTexts, CurveNamesAndAxisTitles)
{
    // Kind 2 maps to M and kind 1 to I; the axis title adds the unit after a comma.
    EXPECT_EQ(curveName(2, 2), QStringLiteral("M_2"));
    EXPECT_EQ(curveAxisTitle(2, 2), QStringLiteral("M_2,Н/м"));
    EXPECT_EQ(curveName(1, 3), QStringLiteral("I_3"));
    EXPECT_EQ(curveAxisTitle(1, 1), QStringLiteral("I_1,A"));
    // Drive 4, and drive 0, give empty names here, unlike the list line, which shows drive 3 for
    // both 0 and 7.
    EXPECT_TRUE(curveName(1, 4).isEmpty());
    EXPECT_TRUE(curveAxisTitle(2, 0).isEmpty());
}

TEST(OscillogramSamples, StoredTextRoundsToOneDecimalWithTheLocalesSeparator)
{
    QVector<double> s(kOscillogramSamples, 0.0);
    s[0] = double(12.7f);  // as a device packet holds it
    s[1] = 0.05;
    s[2] = 100;
    s[3] = 6553.5;
    s[4] = 2.449999;
    const QString text = samplesText(s);
    // A decimal comma in Russian; no group separator in 6553,5.
    const QString start = runlocale::russian() ? QStringLiteral("12,7;0,1;100;6553,5;2,4;0;")
                                               : QStringLiteral("12.7;0.1;100;6553.5;2.4;0;");
    EXPECT_TRUE(text.startsWith(start)) << text.left(40).toStdString();
    // Every value is followed by a ';', so the separator count equals the sample count, including
    // the trailing zeros.
    EXPECT_EQ(text.count(QLatin1Char(';')), kOscillogramSamples);
    EXPECT_TRUE(text.endsWith(QStringLiteral(";0;")));
    EXPECT_EQ(parseSamplesText(text)[3], 6553.5);
}

// The loop runs for i from 4 to 1998, adding 1995 ones after the four odd values, so 1999 values
// in all.
TEST(OscillogramSamples, ReadingTakesPointOrCommaAndFillsWhatIsMissingWithZero)
{
    // 1 999 values: four odd ones, then ones.
    QString text = QStringLiteral("12.7;3,5;abc;;");
    for (int i = 4; i < kOscillogramSamples - 1; ++i) text += QStringLiteral("1;");
    const QVector<double> s = parseSamplesText(text);
    ASSERT_EQ(s.size(), kOscillogramSamples);
    EXPECT_EQ(s[0], 12.7);
    EXPECT_EQ(s[1], 3.5);
    EXPECT_EQ(s[2], 0.0);
    EXPECT_EQ(s[3], 0.0);
    EXPECT_EQ(s[kOscillogramSamples - 2], 1.0);  // the 1 999th value
    EXPECT_EQ(s[kOscillogramSamples - 1], 0.0);  // sample 2 000 was not there
    // An empty text still yields a full set of zeros.
    EXPECT_EQ(parseSamplesText(QString()).size(), kOscillogramSamples);
}

// The cases show that a constant signal gets a fixed axis: the value is truncated to a whole
// number v, so 0.7 gives 0; v = 0 gives ±2 and any other v gives v ± 10, so 12 gives 2 to 22 and
// -3 gives -13 to 7. A signal that varies leaves the axis automatic.
TEST(OscillogramChart, LeftAxisRule)
{
    struct Case {
        QVector<double> samples;
        bool automatic;
        double min, max;
    } cases[] = {
        {QVector<double>(kOscillogramSamples, 0.0), false, -2, 2},
        {QVector<double>(kOscillogramSamples, 12.7), false, 2, 22},
        {QVector<double>(kOscillogramSamples, 0.7), false, -2, 2},  // truncated to 0
        {QVector<double>(kOscillogramSamples, -3.9), false, -13, 7},
        {{0.0, 5.5, 9.0}, true, 0, 0},
    };
    for (const Case &c : cases) {
        const LeftAxisRule r = leftAxisRule(c.samples);
        EXPECT_EQ(r.automatic, c.automatic) << c.samples.first();
        if (!c.automatic) {
            EXPECT_EQ(r.min, c.min);
            EXPECT_EQ(r.max, c.max);
        }
    }
    double min = 10, max = 30;
    // For 10 to 30 each end moves out by 1.
    widenByMargin(min, max);
    EXPECT_DOUBLE_EQ(min, 9);
    EXPECT_DOUBLE_EQ(max, 31);
}

}  // namespace
