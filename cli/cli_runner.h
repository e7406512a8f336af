#pragma once
#include <QStringList>

// Runs the command line (arguments include the program name); returns the exit status:
// 0 done (a reply was accepted), 1 failed, 2 bad arguments.
int runCliCommandLine(const QStringList &arguments);
// The --help text: every action of the table and every option.
QString cliUsage();
