/*
 * Maps the items of a serial-port list to a port number and a device path, and finds the list item
 * that names the stored port. portChoiceOf reads an item either as a bare number or as a path, and
 * takes the number from a /dev/ttyS path. storedPortItem looks for the exact stored path first and
 * falls back to comparing numbers. splitPortPaths and joinPortPaths convert the ";"-separated list
 * text.
 */
#include "app/com_port_choice.h"

#include <QRegularExpression>

namespace {
// /dev/ttyS<k> is port number k + 1.
int ttySNumber(const QString &path)
{
    // The regex is compiled once. "/dev/ttyS3" gives 4, while "/dev/ttyUSB0" or a bare "/dev/ttyS"
    // gives 0, which the callers read as no number.
    static const QRegularExpression re(QStringLiteral("^/dev/ttyS(\\d{1,5})$"));
    const QRegularExpressionMatch m = re.match(path);
    return m.hasMatch() ? m.captured(1).toInt() + 1 : 0;
}
}  // namespace

PortChoice portChoiceOf(const QString &item)
{
    PortChoice c;
    const QString text = item.trimmed();
    if (text.isEmpty()) return c;
    bool ok = false;
    const int n = text.toInt(&ok);
    if (ok) {
        c.number = n;
        return c;
    }
    // Any other path keeps the default number 1.
    c.path = text;
    if (const int k = ttySNumber(text)) c.number = k;
    return c;
}

int storedPortItem(const QStringList &items, const ComPortSettings &stored)
{
    if (!stored.PortPath.isEmpty()) {
        const int at = static_cast<int>(items.indexOf(stored.PortPath));
        if (at >= 0) return at;
    }
    for (int i = 0; i < items.size(); ++i) {
        const PortChoice c = portChoiceOf(items[i]);
        // Only non-empty bare numbers and /dev/ttyS paths count here, so "/dev/ttyUSB0", which
        // also carries the default 1, never matches ComNumber 1.
        const bool numbered = c.path.isEmpty() ? !items[i].trimmed().isEmpty() : ttySNumber(c.path) > 0;
        if (numbered && c.number == stored.ComNumber) return i;
    }
    return -1;
}

QStringList splitPortPaths(const QString &text)
{
    QStringList paths;
    for (const QString &p : text.split(QLatin1Char(';'))) {
        const QString path = p.trimmed();
        if (!path.isEmpty() && !paths.contains(path)) paths << path;
    }
    return paths;
}

QString joinPortPaths(const QStringList &paths)
{
    return paths.join(QLatin1Char(';'));
}
