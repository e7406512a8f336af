#pragma once
// The bash completion of ktzrpn-cli, written from the tables of options and actions, so that it
// never falls behind the program (ktzrpn-cli --completion; the package installs its output).
#include <QString>

QString bashCompletion();
