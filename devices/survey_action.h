#pragma once
// ktzrpn-cli survey: the device survey of the program without its windows, printing the
// controllers found.
//
//   ktzrpn-cli survey (--serial PATH [--baud N] | --tcp-prefix A.B.C. [--port N] [--skip LIST])
//                     [--timeout MS] [--json]
#include <QStringList>

#include <functional>

class CliOutput;
class RequestEngine;
class SerialLink;

// Opens the serial port for the survey (the program's own port code): the link, or nullptr
// with `error` set.
using SurveySerialOpener =
    std::function<SerialLink *(const QString &path, int baud, RequestEngine &engine, QString *error)>;

struct SurveyActionOptions {
    QString serialPath;  // the serial line, or
    int baud = 115200;
    QString tcpPrefix;  // "A.B.C." of the Ethernet range
    int port = 0;       // 0: the settings' port
    QString skip;       // last bytes not to probe ("1-49,53")
    int timeoutMs = 0;  // 0: the settings' wait for each reply
};

// The words after "survey" (the action's own options: --tcp-prefix, --port, --skip) into `o`;
// the reason they are bad, or empty.
QString parseSurveyWords(const QStringList &words, SurveyActionOptions &o);

// One result with the controllers found ({"found":N,"devices":[...]}; text: a line each),
// progress on a terminal. Exit status: 0 at least one controller found, 1 none or a port
// that cannot be opened.
int runSurveyAction(const SurveyActionOptions &o, const SurveySerialOpener &openSerial, const CliOutput &out);
