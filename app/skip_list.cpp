/*
 * Turns the comma-separated skip setting into a string of ";n;" entries and tests a byte against
 * it. Each entry, the first included, is framed by semicolons, so a substring search finds whole
 * numbers only.
 */
#include "app/skip_list.h"

#include <QStringList>

#include <algorithm>

namespace {
constexpr int kFirstByte = 1, kLastByte = 254;
}

QString ExpandSkipList(const QString &numbers)
{
    if (numbers.isEmpty()) return QString();
    QString out = QStringLiteral(";");
    for (const QString &element : numbers.split(QLatin1Char(','))) {
        const int dash = static_cast<int>(element.indexOf(QLatin1Char('-')));
        if (dash < 0) {
            out += element + QLatin1Char(';');
            continue;
        }
        bool okFrom = false, okTo = false;
        const qlonglong from = element.left(dash).trimmed().toLongLong(&okFrom);
        const qlonglong to = element.mid(dash + 1).trimmed().toLongLong(&okTo);
        // One bad range bound empties the whole result, including the elements already expanded.
        if (!okFrom || !okTo) return QString();
        // Held to the probed bytes: a range such as 1-4000000000 must not run on.
        const int first = static_cast<int>(std::max<qlonglong>(from, kFirstByte));
        const int last = static_cast<int>(std::min<qlonglong>(to, kLastByte));
        for (int n = first; n <= last; ++n) out += QString::number(n) + QLatin1Char(';');
    }
    if (!out.endsWith(QLatin1Char(';'))) out += QLatin1Char(';');
    return out;
}

bool SkipListHas(const QString &expanded, int n)
{
    // The framing keeps 5 from matching the entry ";15;".
    return expanded.contains(QLatin1Char(';') + QString::number(n) + QLatin1Char(';'));
}
