#pragma once
#include <QHash>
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
    // Actions of outer folders by verb: `check` gives the reason the words are bad (before any
    // link is opened), `run` gets the connected engine and returns the exit status.
    struct Action {
        std::function<QString(const QStringList &action)> check;
        std::function<int(const QStringList &action, RequestEngine &engine, int address)> run;
    };
    QHash<QString, Action> actions;
    // The watch action of livedata/: the check of its arguments, and the run on the open link.
    std::function<QString(const QStringList &args)> checkWatch;
    std::function<int(RequestEngine &, const QStringList &args, bool json, int address, const QString &host,
        quint16 port, int timeoutMs)>
        watch;
};
CliHooks &cliHooks();

// Runs the command line (arguments include the program name); returns the exit status:
// 0 a reply was accepted, 1 none was, 2 bad arguments.
int RunCli(const QStringList &arguments);
