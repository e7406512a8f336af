#pragma once
// Options of ktzrpn-cli, parsed once for every action. Options may stand before or after the
// action's words; a word that is a negative number ("-1") is a word, and "--" ends the options.
#include "common/cli_output.h"

#include <QString>
#include <QStringList>

#include <vector>

struct CliOptions {
    QString host;
    quint16 port = 512;
    QString serialPath;
    int baud = 115200;
    bool baudGiven = false;  // the survey has its own default
    char parity = 'N';
    int address = 1;
    bool addressGiven = false;
    int unit = 1;  // the TCP unit identifier (a gateway routes by it)
    int timeout = 2000;
    bool timeoutGiven = false;  // the survey has its own default
    int tries = 3;
    QString logPath;
    QString dataDir;  // data folder (working database); see cliDataDirectory()
    bool dataDirGiven = false;
    // The working database (database/database_url.h): --database, else [Database] Url of the
    // settings file in the data folder, else the SQLite file there.
    QString database;
    bool databaseGiven = false;
    bool json = false;
    bool help = false;
    bool version = false;
    bool completion = false;  // --completion: the bash completion script (not in --help)
    CliOutput::Verbosity verbosity = CliOutput::Verbosity::Normal;
    QStringList action;  // the action's name and its words (its own options included, in order)

    // The controller's address on the link every request carries: the unit over TCP, the
    // RS-485 address on the serial line.
    int linkAddress() const { return serialPath.isEmpty() ? unit : address; }
};

// The options every action takes: the long name, the short one (or none), whether it takes a
// value and what the shell completes for the value (FILE, DIR, choices "a|b|c", or nothing).
struct CliGlobalOption {
    const char *name;
    char shortName;
    bool valued;
    const char *values;
};
const std::vector<CliGlobalOption> &cliGlobalOptions();

// Fills `o`; returns the reason when the arguments are bad (empty when they are good).
// Checks what needs no link: ranges of numbers, the baud rates of the serial component, the
// options an action takes. `o.json` is set even when the arguments are bad.
QString parseCliArguments(const QStringList &arguments, CliOptions &o);

// The workstation's data folder rule, for a run without --data-dir: $ORB_KTZRPN_HOME, else this
// program's folder when it holds ORB_KTZRPN.ini, else $XDG_DATA_HOME/ORB_KTZRPN (created).
QString cliDataDirectory();

// [Database] Url= of the settings file in dataDir; empty when there is none.
QString settingsDatabaseUrl(const QString &dataDir);
