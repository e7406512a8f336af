// ktzrpn-cli: the request engine without windows, for engineers' scripts.
#include "cli/cli_runner.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ktzrpn-cli"));
    return runCliCommandLine(QCoreApplication::arguments());
}
