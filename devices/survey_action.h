#pragma once
// ktzrpn-cli survey: the device survey of the program without its windows, printing the
// controllers found.
//
//   ktzrpn-cli survey (--serial PATH [--baud N] | --tcp-prefix A.B.C. [--port N] [--skip LIST])
//                     [--timeout MS] [--json]
#include <QStringList>

#include <functional>

class RequestEngine;
class SerialLink;

// Opens the serial port for the survey (the program's own port code): the link, or nullptr
// with `error` set.
using SurveySerialOpener =
    std::function<SerialLink *(const QString &path, int baud, RequestEngine &engine, QString *error)>;

// `arguments` as the program got them (program name, "survey", options). Exit status: 0 at
// least one controller found, 1 none, 2 bad arguments or a port that cannot be opened.
int runSurveyAction(const QStringList &arguments, const SurveySerialOpener &openSerial);
