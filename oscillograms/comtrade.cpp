/*
 * Writes one oscillogram as an ASCII COMTRADE pair. comtradeField() turns each text into printable
 * ASCII through a transliterator built on first use. comtradeConfiguration() lays out the .cfg
 * lines for a single analog channel. comtradeData() writes one line per sample with its number,
 * time in microseconds and scaled integer value. saveComtrade() writes the .cfg first and the .dat
 * only after that succeeded.
 */
#include "oscillograms/comtrade.h"

#include "common/datetime_days.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace {

QString transliterated(const QString &text)
{
    // Built once on first use; when ICU cannot create it the pointer is null and texts pass
    // through untransliterated.
    static const std::unique_ptr<icu::Transliterator> toAscii = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    if (!toAscii) return text;
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    toAscii->transliterate(u);
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

// "dd/mm/yyyy,hh:mm:ss.ssssss"
QByteArray stamp(double dayCount)
{
    // zzz gives milliseconds; the three zeros extend them to the six fractional digits of the
    // stamp.
    return DateTimeDays::format(dayCount, QStringLiteral("dd/MM/yyyy,hh:mm:ss.zzz")).toLatin1() + "000";
}

QByteArray number(double v)
{
    return QByteArray::number(v, 'g', 15);
}

int dataValue(double sample)
{
    if (!std::isfinite(sample)) return kComtradeMissing;
    // E.g. 12.34 / 0.1 = 123.4 rounds to 123; values outside -99999..99998 become the missing
    // marker, because 99999 is reserved for it.
    const long x = std::lround(sample / kComtradeScale);
    return x > 99998 || x < -99999 ? kComtradeMissing : int(x);
}

bool saveFile(const QString &path, const QByteArray &bytes, const ProtectedFiles &protectedFiles,
    FileWriteFailure *failure)
{
    const FileWriteFailure f = writeWholeFile(path, bytes, protectedFiles);
    // The caller sees the result of the last file tried, which is the failing one when
    // saveComtrade returns false.
    if (failure) *failure = f;
    return f.kind == FileWriteFailure::None;
}

}  // namespace

QString comtradeField(const QString &text, int maxLength)
{
    QString out;
    for (const QChar c : transliterated(text)) {
        const char16_t u = c.unicode();
        if (u == u',' || u < 0x20 || u == 0x7f)
            out += QLatin1Char(' ');
        else if (u < 0x80)
            out += c;
        else
            out += QLatin1Char('?');  // nothing Latin for it
    }
    // simplified() collapses the blanks left by replaced characters, and trimmed() after left()
    // drops a blank the cut may leave at the end.
    return out.simplified().left(maxLength).trimmed();
}

QByteArray comtradeConfiguration(const ComtradeRecord &r)
{
    const QByteArray crlf = "\r\n";
    QByteArray cfg;
    cfg += comtradeField(r.stationName, kComtradeMaxName).toLatin1() + ',' +
        comtradeField(r.deviceId, kComtradeMaxName).toLatin1() + ",1999" + crlf;
    cfg += "1,1A,0D" + crlf;
    // An,ch_id,ph,ccbm,uu,a,b,skew,min,max,primary,secondary,PS
    cfg += "1," + comtradeField(r.channelName, kComtradeMaxName).toLatin1() + ",,," +
        comtradeField(r.unit, kComtradeMaxUnit).toLatin1() + ',' + number(kComtradeScale) +
        ",0,0,0,65535,1,1,P" + crlf;
    cfg += number(r.lineFrequency) + crlf;
    cfg += "1" + crlf;
    cfg += number(r.sampleRate) + ',' + QByteArray::number(r.samples.size()) + crlf;
    cfg += stamp(r.start) + crlf;  // first data point
    cfg += stamp(r.start) + crlf;  // trigger point: the recording starts with the switching
    cfg += "ASCII" + crlf;
    cfg += "1" + crlf;  // timemult
    return cfg;
}

QByteArray comtradeData(const ComtradeRecord &r)
{
    QByteArray dat;
    dat.reserve(r.samples.size() * 20);
    // At 200 samples per second the step is 5000 µs, so sample index 3 is stamped 15000.
    const double stepUs = 1e6 / r.sampleRate;
    for (int i = 0; i < r.samples.size(); ++i) {
        dat += QByteArray::number(i + 1) + ',' + QByteArray::number(qint64(std::llround(i * stepUs))) + ',' +
            QByteArray::number(dataValue(r.samples[i])) + "\r\n";
    }
    return dat;
}

bool saveComtrade(const QString &basePath, const ComtradeRecord &r, const ProtectedFiles &protectedFiles,
    FileWriteFailure *failure)
{
    return saveFile(basePath + QStringLiteral(".cfg"), comtradeConfiguration(r), protectedFiles, failure) &&
        saveFile(basePath + QStringLiteral(".dat"), comtradeData(r), protectedFiles, failure);
}
