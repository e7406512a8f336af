// The COMTRADE pair of an oscillogram read back by a reader of this test, written from the
// 1999 standard's description of the ASCII files (not from our writer): configuration line by
// line, data values scaled with a and b, times from the sample rate; and the writer's field
// rules for names with separators, line ends and other scripts.
#include "common/datetime_days.h"
#include "oscillograms/comtrade.h"
#include "oscillograms/oscillogram.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One analog channel line of the configuration, in the order of its 13 fields minus the leading
// index; ps keeps the raw "P" or "S" flag.
struct Channel {
    QString id, phase, circuit, unit;
    double a = 0, b = 0, skew = 0;
    int min = 0, max = 0;
    double primary = 0, secondary = 0;
    QString ps;
};

// Everything readComtrade takes from the pair: configuration fields in file order, then the
// decoded data rows.
struct Recording {
    QString station, device;
    int revision = 0;
    int analogs = 0, digitals = 0;
    QVector<Channel> channels;
    double lineFrequency = 0;
    double rate = 0;
    int lastSample = 0;
    QDateTime first, trigger;
    QString fileType;
    double timeMultiplier = 0;
    // Decoded data: per sample its number, time in microseconds and channel values.
    QVector<int> numbers;
    QVector<double> times;
    // Row after row, with the analog values of each row one after another, so the value of row k,
    // channel i sits at k * analogs + i; a raw 99999 is stored as NaN.
    QVector<double> values;
};

// Accepts bytes 0x20 to 0x7e plus CR and LF, so a tab, NUL, DEL or any byte of a multibyte UTF-8
// sequence (for example 0xD0, which is 208 and so above 0x7e) rejects the whole file.
bool printableAscii(const QByteArray &b)
{
    for (char c : b)
        if ((c < 0x20 && c != '\r' && c != '\n') || uchar(c) > 0x7e) return false;
    return true;
}

// Returns an invalid QDateTime when the line lacks exactly one comma or the date does not parse.
// The seconds are split into whole and fractional parts; for example "02.045000" gives 2 and 45000
// µs. Only milliseconds reach QTime, so 45000 becomes 45 and any digits below a millisecond are
// dropped.
QDateTime stampOf(const QString &line)
{
    // dd/mm/yyyy,hh:mm:ss.ssssss
    const QStringList f = line.split(QLatin1Char(','));
    if (f.size() != 2) return {};
    const QDate d = QDate::fromString(f[0], QStringLiteral("dd/MM/yyyy"));
    const QStringList t = f[1].split(QLatin1Char(':'));
    if (!d.isValid() || t.size() != 3) return {};
    const double seconds = t[2].toDouble();
    const int whole = int(seconds);
    const int micro = int(std::lround((seconds - whole) * 1e6));
    const QTime time(t[0].toInt(), t[1].toInt(), whole, micro / 1000);
    return QDateTime(d, time);
}

// Reads a .cfg and .dat pair; an empty string when they follow the standard, else why not.
QString readComtrade(const QByteArray &cfg, const QByteArray &dat, Recording &r)
{
    if (!printableAscii(cfg) || !printableAscii(dat)) return "not printable ASCII";
    // Requiring a final CR LF means the split below always ends in one empty piece, which
    // removeLast drops.
    if (!cfg.endsWith("\r\n") || !dat.endsWith("\r\n")) return "lines must end in CR LF";
    QStringList lines = QString::fromLatin1(cfg).split(QStringLiteral("\r\n"));
    lines.removeLast();
    int n = 0;
    // Past the last line this yields an empty string, so a short file fails the next field check
    // instead of reading out of range.
    auto next = [&]() { return n < lines.size() ? lines[n++] : QString(); };

    QStringList f = next().split(QLatin1Char(','));
    if (f.size() != 3) return "line 1: station_name,rec_dev_id,rev_year";
    r.station = f[0];
    r.device = f[1];
    r.revision = f[2].toInt();
    f = next().split(QLatin1Char(','));
    // For example "1,1A,0D": three fields, the second ending in A and the third in D.
    if (f.size() != 3 || !f[1].endsWith('A') || !f[2].endsWith('D')) return "line 2: TT,##A,##D";
    // chopped(1) drops the A or D suffix, so "1A" reads as 1.
    r.analogs = f[1].chopped(1).toInt();
    r.digitals = f[2].chopped(1).toInt();
    if (f[0].toInt() != r.analogs + r.digitals) return "TT is not ##A + ##D";
    for (int i = 1; i <= r.analogs; ++i) {
        f = next().split(QLatin1Char(','));
        if (f.size() != 13) return "analog channel: 13 fields";
        if (f[0].toInt() != i) return "analog channel index";
        Channel c;
        c.id = f[1], c.phase = f[2], c.circuit = f[3], c.unit = f[4];
        // Seven numeric parses plus the P/S test; a false in any of the eight slots rejects the
        // channel.
        bool ok[8];
        c.a = f[5].toDouble(&ok[0]);
        c.b = f[6].toDouble(&ok[1]);
        c.skew = f[7].toDouble(&ok[2]);
        c.min = f[8].toInt(&ok[3]);
        c.max = f[9].toInt(&ok[4]);
        c.primary = f[10].toDouble(&ok[5]);
        c.secondary = f[11].toDouble(&ok[6]);
        ok[7] = f[12] == "P" || f[12] == "S";
        c.ps = f[12];
        for (bool b : ok)
            if (!b) return "analog channel: a number field does not read";
        // ±99999 is the whole range an ASCII data value may take here, and 99999 itself also marks
        // a missing value below.
        if (c.min < -99999 || c.max > 99999 || c.min > c.max) return "min/max out of the ASCII range";
        if (c.id.isEmpty() || c.id.size() > 64 || c.unit.isEmpty() || c.unit.size() > 32)
            return "ch_id/uu length";
        r.channels << c;
    }
    // Digital channel lines are consumed without being checked, because the test recordings have
    // none.
    for (int i = 0; i < r.digitals; ++i) next();
    r.lineFrequency = next().toDouble();
    const int rates = next().toInt();
    // Only the single-rate layout is read, so exactly one samp,endsamp line follows.
    if (rates != 1) return "one sampling rate expected";
    f = next().split(QLatin1Char(','));
    if (f.size() != 2) return "samp,endsamp";
    r.rate = f[0].toDouble();
    r.lastSample = f[1].toInt();
    r.first = stampOf(next());
    r.trigger = stampOf(next());
    if (!r.first.isValid() || !r.trigger.isValid()) return "dd/mm/yyyy,hh:mm:ss.ssssss";
    r.fileType = next();
    if (r.fileType.compare("ASCII", Qt::CaseInsensitive) != 0) return "ft must be ASCII";
    r.timeMultiplier = next().toDouble();
    // timemult must be the last configuration line; anything after it is an error.
    if (n != lines.size()) return "lines after timemult";
    if (r.station.size() > 64 || r.device.size() > 64) return "station_name/rec_dev_id length";

    QStringList rows = QString::fromLatin1(dat).split(QStringLiteral("\r\n"));
    rows.removeLast();
    for (const QString &row : rows) {
        f = row.split(QLatin1Char(','));
        if (f.size() != 2 + r.analogs + r.digitals) return "data row: n,timestamp,A...,D...";
        r.numbers << f[0].toInt();
        // Times are kept in microseconds: the timestamp field times timemult.
        r.times << f[1].toDouble() * r.timeMultiplier;
        for (int i = 0; i < r.analogs; ++i) {
            bool ok = false;
            const int x = f[2 + i].toInt(&ok);
            if (!ok) return "analog data value is not an integer";
            // For example a = 0.1, b = 0 and x = 127 give 12.7.
            r.values << (x == 99999 ? qQNaN() : r.channels[i].a * x + r.channels[i].b);
        }
    }
    // With no row count checked row by row, this is the only check that endsamp matches the data.
    if (rows.size() != r.lastSample) return "endsamp is not the number of data rows";
    return QString();
}

// Sample i is (i * 37 mod 65536) / 10, a value in tenths that wraps once over the range; for
// example i = 1999 gives 73963 mod 65536 = 8427, so 842.7. The station name and unit are Cyrillic
// so the transliteration is exercised.
ComtradeRecord knownRecord()
{
    ComtradeRecord r;
    r.stationName = QStringLiteral("Подстанция 1");
    r.deviceId = QStringLiteral("12255420");
    r.channelName = QStringLiteral("M_2");
    r.unit = QStringLiteral("Н/м");
    r.start = DateTimeDays::encode(2016, 3, 5, 9, 7, 2, 45);
    for (int i = 0; i < kOscillogramSamples; ++i) r.samples << (i * 37 % 65536) / 10.0;
    return r;
}

TEST(Comtrade, APairReadsBackAsTheSameSamplesTimesAndChannel)
{
    const ComtradeRecord rec = knownRecord();
    QTemporaryDir dir;
    // saveComtrade takes a base path; the pair is then opened as osc.cfg and osc.dat beside it.
    ASSERT_TRUE(saveComtrade(dir.filePath("osc"), rec));
    QFile cfg(dir.filePath("osc.cfg")), dat(dir.filePath("osc.dat"));
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly) && dat.open(QIODevice::ReadOnly));
    Recording r;
    const QString why = readComtrade(cfg.readAll(), dat.readAll(), r);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();

    EXPECT_EQ(r.revision, 1999);
    // The Cyrillic station name and unit come back as their ASCII transliteration.
    EXPECT_EQ(r.station, QStringLiteral("Podstancia 1"));
    EXPECT_EQ(r.device, QStringLiteral("12255420"));
    ASSERT_EQ(r.analogs, 1);
    EXPECT_EQ(r.digitals, 0);
    EXPECT_EQ(r.channels[0].id, QStringLiteral("M_2"));
    EXPECT_EQ(r.channels[0].unit, QStringLiteral("N/m"));
    EXPECT_EQ(r.lineFrequency, 50);
    EXPECT_EQ(r.rate, 200);
    EXPECT_EQ(r.lastSample, kOscillogramSamples);
    const QDateTime start(QDate(2016, 3, 5), QTime(9, 7, 2, 45));
    EXPECT_EQ(r.first, start);
    EXPECT_EQ(r.trigger, start);

    ASSERT_EQ(r.values.size(), kOscillogramSamples);
    for (int i = 0; i < kOscillogramSamples; ++i) {
        ASSERT_EQ(r.numbers[i], i + 1);
        // Each value comes back within 1e-9, so the a and b written for the channel must reproduce
        // the tenths exactly.
        ASSERT_NEAR(r.values[i], rec.samples[i], 1e-9) << i;
        ASSERT_NEAR(r.times[i], i * 5000.0, 1e-6) << i;  // 200 samples per second
    }
    // The last of the 2000 samples is at 1999 × 5000 µs, that is 9.995 s.
    EXPECT_NEAR(r.times.last() / 1e6, 9.995, 1e-12);
}

// Where an exact output is given it must match; every case must also give a nonempty field of
// printable ASCII with no comma, so the field can never split a configuration line.
TEST(Comtrade, FieldRulesKeepTheFilesReadable)
{
    struct Case {
        const char *in;
        const char *out;  // null: only the shape is checked (transliteration tables differ in detail)
    } cases[] = {
        {"Line\r\nbreak,here", "Line break here"},
        {"Н/м", "N/m"},
        {"I_1", "I_1"},
        {"  spaced  out  ", "spaced out"},
        {"ПС 110 кВ, ячейка 3", nullptr},
        {"变电站", nullptr},
    };
    for (const Case &c : cases) {
        const QString got = comtradeField(QString::fromUtf8(c.in), kComtradeMaxName);
        if (c.out) {
            EXPECT_EQ(got, QString::fromUtf8(c.out)) << c.in;
        }
        EXPECT_FALSE(got.isEmpty()) << c.in;
        for (const QChar ch : got)
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() < 0x7f && ch != ',') << c.in;
    }
    // The comma in the input must not survive, yet the text before it must.
    EXPECT_TRUE(comtradeField(QString::fromUtf8("ПС 110 кВ, ячейка 3"), kComtradeMaxName)
                    .startsWith(QStringLiteral("PS 110 kV ")));
    // A 200-character input is cut to exactly kComtradeMaxName characters.
    EXPECT_EQ(comtradeField(QString(200, QLatin1Char('x')), kComtradeMaxName).size(), kComtradeMaxName);
}

// The fixed seed makes all 300 rounds repeat identically on every run. Names are 0 to 89
// characters drawn from a pool of separators, control characters, other scripts and a character
// outside the BMP, and the pair is built in memory rather than on disk.
TEST(Comtrade, AnyStationNameLeavesAConfigurationOfThreeFieldsOnLineOne)
{
    QRandomGenerator rng(20161);
    const char32_t pool[] = {U',', U'\r', U'\n', U'\t', U'a', U'Z', U'7', U' ', U'Ж', U'ё', U'€', U'中', U'é',
        U'"', U'\0', U'\x7f', U'😀'};
    ComtradeRecord rec = knownRecord();
    for (int round = 0; round < 300; ++round) {
        QString name;
        const int len = rng.bounded(0, 90);
        // fromUcs4 with length 1 builds one code point, which for the emoji is a surrogate pair of
        // two QChars, and for U'\0' a real NUL.
        for (int i = 0; i < len; ++i) name += QString::fromUcs4(&pool[rng.bounded(int(std::size(pool)))], 1);
        rec.stationName = name;
        // "I_1" keeps the channel id nonempty even for an empty name, since readComtrade rejects
        // an empty ch_id.
        rec.channelName = name.isEmpty() ? QStringLiteral("I_1") : QStringLiteral("I_1") + name.left(3);
        Recording r;
        const QString why = readComtrade(comtradeConfiguration(rec), comtradeData(rec), r);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString() << " for " << name.toStdString();
        // The station read back is exactly what comtradeField makes of the name, so the
        // configuration writer must apply that function.
        EXPECT_EQ(r.station, comtradeField(name, kComtradeMaxName));
    }
}

}  // namespace
