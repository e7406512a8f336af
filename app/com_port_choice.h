#pragma once
// Which serial port an item of the port list names. The list holds device paths (and, from
// older settings, bare port numbers); the settings file keeps the number for the numbered
// /dev/ttyS ports (ComNumber n is /dev/ttyS(n-1)) and the chosen device path (PortPath).
#include "app/settings.h"

#include <QString>
#include <QStringList>

struct PortChoice {
    int number = 1;  // ComNumber: n for a bare number n or for /dev/ttyS(n-1); 1 otherwise
    QString path;    // the device path; empty for a bare number or an empty item
};

// The port an item of PortNumberComboBox names.
PortChoice portChoiceOf(const QString &item);

// Index of the item that names the stored port: the stored device path first, then the
// stored port number (as a bare number or as its /dev/ttyS device); -1 when none does.
int storedPortItem(const QStringList &items, const ComPortSettings &stored);

// The ";"-separated device paths of the "ExtraPorts" key: blanks trimmed, empty ones and
// repeats dropped.
QStringList splitPortPaths(const QString &text);
QString joinPortPaths(const QStringList &paths);
