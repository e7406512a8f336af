/*
 * Builds the list of serial device paths that the settings offer. First come the ttyS nodes that
 * sysfs shows to have a UART, then the ttyUSB nodes, the ttyACM nodes and the entries under
 * serial/by-id. Each group is sorted naturally on its own, and the groups keep this order.
 * serialPortList appends the trimmed extra paths after them.
 */
#include "serial/port_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
// ttyS2 before ttyS10: names compare by their text before a trailing number, then by it.
void naturalSort(QStringList &names)
{
    // Finds where the trailing run of digits starts: "ttyS10" gives ("ttyS", 10), while "ttyS"
    // gives ("ttyS", 0).
    const auto split = [](const QString &s) {
        int i = s.size();
        while (i > 0 && s[i - 1].isDigit()) --i;
        return std::make_pair(s.left(i), i < s.size() ? s.mid(i).toULongLong() : 0ULL);
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const auto ka = split(a), kb = split(b);
        if (ka.first != kb.first) return ka.first < kb.first;
        if (ka.second != kb.second) return ka.second < kb.second;
        // "ttyS02" and "ttyS2" both split to ("ttyS", 2), so the full text decides, which keeps
        // the order strict.
        return a < b;
    });
}

// The kernel creates ttyS nodes for every possible 8250 slot; only those with a UART type
// other than 0 ("unknown") have a port behind them.
bool hasUart(const QString &sysRoot, const QString &name)
{
    QFile type(sysRoot + '/' + name + "/type");
    // When the type file can't be opened, an existing device link counts as a port.
    if (!type.open(QIODevice::ReadOnly)) return QFileInfo::exists(sysRoot + '/' + name + "/device");
    return type.readAll().trimmed() != "0";
}
}  // namespace

QStringList systemSerialPorts(const QString &devRoot, const QString &sysRoot)
{
    QDir dev(devRoot);
    QStringList result;

    QStringList uarts;
    // QDir::System is what lists device nodes; Files alone would skip them.
    for (const QString &name : dev.entryList({"ttyS*"}, QDir::System | QDir::Files))
        if (hasUart(sysRoot, name)) uarts << dev.filePath(name);
    naturalSort(uarts);
    result << uarts;

    for (const char *pattern : {"ttyUSB*", "ttyACM*"}) {
        QStringList names;
        for (const QString &name : dev.entryList({pattern}, QDir::System | QDir::Files))
            names << dev.filePath(name);
        naturalSort(names);
        result << names;
    }

    // By-id names are kept even when they lead to a device already listed above, so one port can
    // appear twice.
    QDir byId(devRoot + "/serial/by-id");
    QStringList links;
    for (const QString &name : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        links << byId.filePath(name);
    naturalSort(links);
    result << links;
    return result;
}

QStringList serialPortList(const QStringList &extraPaths, const QString &devRoot, const QString &sysRoot)
{
    QStringList result = systemSerialPorts(devRoot, sysRoot);
    for (const QString &p : extraPaths) {
        const QString path = p.trimmed();
        // The result grows as this loop runs, so a path repeated within extraPaths is added once.
        if (!path.isEmpty() && !result.contains(path)) result << path;
    }
    return result;
}
