#pragma once
// The serial port of ktzrpn-cli: a TCommPort on a device path, feeding the engine.
#include <QString>

class RequestEngine;
class SerialLink;

// Opens `path` at `baud` with parity 'N', 'E' or 'O' (8 data bits, 1 stop bit) and hands its
// bytes to `engine`. Returns the link (owning the port), or nullptr with `error` set.
SerialLink *openCliSerialLink(
    const QString &path, int baud, char parity, RequestEngine &engine, QString *error);
