#pragma once
// The help pages of ktzrpn-cli, made from the table of actions (cli_actions.cpp).
#include <QString>

struct CliAction;

// --help: every option and every action.
QString cliUsage();
// ACTION --help: that action's words, what it does and its own options.
QString cliActionHelp(const CliAction &a);
