#include "devices/skip_list.h"

#include <QStringList>

#include <limits>

namespace {
// A range bound: digits only (blanks around them allowed). Values too large for any int are
// still numbers and clamp to the top of the range.
bool parseBound(const QString &text, qint64 *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    *value = ok ? v : std::numeric_limits<qint64>::max();
    return true;
}
}  // namespace

QString expandSkipList(const QString &numbers)
{
    if (numbers.isEmpty()) return QString();
    QString out = QStringLiteral(";");
    for (const QString &element : numbers.split(QLatin1Char(','))) {
        const int dash = element.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            out += element.trimmed() + QLatin1Char(';');
            continue;
        }
        qint64 from = 0, to = 0;
        if (!parseBound(element.left(dash), &from) || !parseBound(element.mid(dash + 1), &to))
            return QString();
        from = qMax<qint64>(from, kFirstHostByte);
        to = qMin<qint64>(to, kLastHostByte);
        for (qint64 n = from; n <= to; ++n) out += QString::number(n) + QLatin1Char(';');
    }
    return out;
}

bool isSkipped(const QString &expanded, int lastByte)
{
    return expanded.contains(QLatin1Char(';') + QString::number(lastByte) + QLatin1Char(';'));
}
