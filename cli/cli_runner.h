#pragma once
// The command line of ktzrpn-cli: options parsed, then the action of the table run.
#include <QStringList>

// Runs the command line (arguments include the program name); returns the exit status:
// 0 done (a reply was accepted), 1 failed, 2 bad arguments.
int runCliCommandLine(const QStringList &arguments);
