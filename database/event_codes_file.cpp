/*
 * Turns the bytes of an event-code file into checked (code, text) rows. The bytes decode as UTF-8
 * with any BOM dropped, or otherwise as Windows-1251. Lines are split on any line end, and each
 * line that is neither blank nor a "#" comment is split at its first ";". The first bad line stops
 * parsing and clears every row already taken.
 */
#include "database/event_codes_file.h"

#include "common/cp1251.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr int kMaxTextLength = 120;  // the events table keeps VARCHAR(120)

QString decodeFile(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // The BOM is removed before decoding so it cannot become part of the first line's code.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    // The choice is made for the whole file, not line by line: one invalid UTF-8 sequence switches
    // every line to the single-byte page.
    return fromCp1251(data);  // not UTF-8: the Cyrillic single-byte code page
}

}  // namespace

EventCodesParseResult parseEventCodes(const QByteArray &bytes)
{
    EventCodesParseResult p;
    auto failAt = [&p](int line, const QString &error) {
        p.rows.clear();
        p.line = line;
        p.error = error;
        return p;
    };
    QString text = decodeFile(bytes);
    // CR LF is replaced first and lone CR second, so "a\r\nb" gives two lines and not three with
    // an empty one between.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString &line = lines[i];
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) continue;
        // Only the first ";" separates, so the text may hold more: "5;a;b" gives code 5 with text
        // "a;b".
        const int sep = line.indexOf(QLatin1Char(';'));
        if (sep < 0) return failAt(lineNo, QStringLiteral("нет разделителя \";\" между кодом и текстом."));
        bool ok = false;
        const int code = line.left(sep).trimmed().toInt(&ok);
        if (!ok || code < 0 || code > 65535)
            return failAt(lineNo,
                QStringLiteral("код события должен быть целым числом от 0 до 65535: \"%1\".")
                    .arg(line.left(sep).trimmed()));
        QString eventText = line.mid(sep + 1).trimmed();
        // A quoted text loses its outer quotes and its doubled inner quotes collapse: "A ""B"""
        // becomes A "B".
        if (eventText.size() >= 2 && eventText.startsWith(QLatin1Char('"')) &&
            eventText.endsWith(QLatin1Char('"'))) {
            eventText = eventText.mid(1, eventText.size() - 2);
            eventText.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        // The server keeps no NUL in a text, SQLite would: refused on both alike.
        if (eventText.contains(QChar(0)))
            return failAt(lineNo, QStringLiteral("текст события содержит нулевой символ (NUL)."));
        if (eventText.isEmpty()) return failAt(lineNo, QStringLiteral("текст события пуст."));
        // The length is counted in UTF-16 units after unquoting and trimming.
        if (eventText.size() > kMaxTextLength)
            return failAt(lineNo, QStringLiteral("текст события длиннее %1 символов.").arg(kMaxTextLength));
        // A repeated code fails with the line that first gave it, e.g. "код 5 уже задан в строке
        // 3.".
        if (p.lineOfCode.contains(code))
            return failAt(lineNo,
                QStringLiteral("код %1 уже задан в строке %2.").arg(code).arg(p.lineOfCode.value(code)));
        p.lineOfCode.insert(code, lineNo);
        p.rows.append({code, eventText});
    }
    return p;
}
