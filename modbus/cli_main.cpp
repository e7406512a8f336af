// ktzrpn-cli: the request engine without windows, for engineers' scripts.
#include "modbus/cli_runner.h"

#ifdef KTZRPN_CLI_DECODERS
#include "devicedata/record_json.h"
#endif
#ifdef KTZRPN_CLI_SERIAL
#include "serial/cli_serial.h"
#endif

#include <QCoreApplication>
#include <QJsonObject>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ktzrpn-cli"));
#ifdef KTZRPN_CLI_DECODERS
    cliHooks().decodeJson = [](int type, const QByteArray &reply, int offset) {
        return DecodedReplyJson(type, reply, offset);
    };
#endif
#ifdef KTZRPN_CLI_SERIAL
    cliHooks().openSerial = OpenCliSerialLink;
#endif
    return RunCli(QCoreApplication::arguments());
}
