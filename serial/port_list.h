#pragma once
// The serial ports offered in the settings: the system's serial devices, then the extra
// device paths named in the settings file (for example a pty of the simulator).
#include <QString>
#include <QStringList>

// /dev/ttyS* that have a UART behind them, /dev/ttyUSB*, /dev/ttyACM* and the stable
// names under /dev/serial/by-id, in natural order. `devRoot` and `sysRoot` exist for tests.
QStringList systemSerialPorts(const QString &devRoot = QStringLiteral("/dev"),
    const QString &sysRoot = QStringLiteral("/sys/class/tty"));

// systemSerialPorts() followed by the extra paths not already listed (empty ones dropped).
QStringList serialPortList(const QStringList &extraPaths, const QString &devRoot = QStringLiteral("/dev"),
    const QString &sysRoot = QStringLiteral("/sys/class/tty"));
