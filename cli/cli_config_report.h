#pragma once
// How the configuration code reports through this program's link and output
// (config_file_actions.cpp), for every action that reads the configuration.
#include "cli/cli_options.h"
#include "common/cli_output.h"
#include "config/config_cli.h"

class CliSession;
struct DeviceIdentity;

ConfigCliReport cliConfigReport(CliSession &session, const CliOptions &o, const CliOutput &out);
// The device type and protocol version texts of a configuration file, from the identity read.
void insertIdentityTexts(const DeviceIdentity &id, EditorTexts *texts);
