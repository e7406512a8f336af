// burnix-cli: the programmer for scripts, on the real USB HID devices (hidapi).
#include "programmer/burnix_cli.h"
#include "programmer/hidapi_device.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("burnix-cli"));
    HidapiDevice hid;
    return runBurnixCli(QCoreApplication::arguments(), hid);
}
