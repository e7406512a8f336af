#pragma once
// ktzrpn-cli survey: the device survey of the program without its windows, printing the
// controllers found.
//
//   ktzrpn-cli survey (--serial PATH [--baud N] | --tcp-prefix A.B.C. [--port N] [--skip LIST])
//                     [--timeout MS] [--json]
#include <QStringList>

// `arguments` as the program got them (program name, "survey", options). Exit status: 0 at
// least one controller found, 1 none, 2 bad arguments or a port that cannot be opened.
int runSurveyAction(const QStringList &arguments);
