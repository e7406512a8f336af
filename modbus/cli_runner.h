#pragma once
#include <QStringList>

#include <functional>

class QJsonObject;
class QByteArray;
class SerialLink;
class RequestEngine;

// Hooks that outer subsystems install: the decoder of --json and the serial port opener.
struct CliHooks {
    // Decoded record of a reply as JSON; empty object when the command has no decoder.
    std::function<QJsonObject(int commandType, const QByteArray &reply, int dataOffset)> decodeJson;
    // Opens a serial device for the engine; returns nullptr with `error` set on failure.
    std::function<SerialLink *(
        const QString &path, int baud, char parity, RequestEngine &engine, QString *error)>
        openSerial;
    // "config ...": runs on the open link; returns the exit status.
    std::function<int(const QStringList &action, bool json, RequestEngine &engine, int address, int unit)>
        config;
};
CliHooks &cliHooks();

// Runs the command line (arguments include the program name); returns the exit status:
// 0 a reply was accepted, 1 none was, 2 bad arguments.
int RunCli(const QStringList &arguments);
