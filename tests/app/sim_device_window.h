#pragma once
// The main window's device 1 as the simulated controller (serial number 12255420) on loopback
// TCP, selected, with the short waits and few tries of the window tests.
#include "app/mainform.h"

inline bool selectSimulatedDevice(TForm1 &w, quint16 port)
{
    DeviceEntry &d = w.state.DeviceTable[1];
    d.Address = 1;
    d.IPAddress = QStringLiteral("127.0.0.1");
    d.DeviceTitle = QStringLiteral("КТЗ-РПН 12255420");
    d.SerialNumber = 12255420;
    w.state.SelectedDeviceIndex = 1;
    RequestEngine &e = w.engine();
    e.setBatchOperationActive(false);
    e.setRespondWaitingTimeout(500);
    e.setNumberOfTryouts(2);
    return e.connectSocket(QStringLiteral("127.0.0.1"), port, 3000);
}
