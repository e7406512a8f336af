#pragma once
// parameters.ini of the programmer: transfer timing, packet size and the product-name
// prefixes of the devices it may talk to. Read once at window creation, never written.
#include <QString>
#include <QStringList>

struct ProgrammerSettings {
    static constexpr int kMaxPaketDataLength = 252;  // report buffers hold 256 bytes

    int DelayBetweenPacketsTime = 0;
    int DelayBetweenIncomingPacketsTime = 0;
    int MaxNumberOfSerialEvents = 100;
    int PaketDataLength = 60;
    int PauseBeforeSecondWriteLength = 2000;
    QStringList DeviceNames = defaultDeviceNames();

    int ReportSize() const { return PaketDataLength + 4; }

    static QStringList defaultDeviceNames();
};

// The folder parameters.ini lives in: BURNIX_HOME when set, else the program's folder when
// it holds parameters.ini, else $XDG_DATA_HOME/Burnix.
QString burnixHome();

// Reads <dir>/parameters.ini, section ConfigParameters. Out-of-range values take the
// default (PaketDataLength 1..252, MaxNumberOfSerialEvents >= 1, delays and pause >= 0).
ProgrammerSettings readProgrammerSettings(const QString &dir);
