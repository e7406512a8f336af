#pragma once
// The actions of burnix-cli, one row each, and what is made from the table: the help pages
// and the bash completion (burnix-cli --completion; the package installs its output).
#include <QList>
#include <QString>

struct BurnixCliAction {
    const char *name;
    const char *words;  // what follows the name
    const char *text;   // what it does, lines joined by "\n"
    // The action's own options, space-separated, "--name=" when it takes a value.
    const char *options;
    // What the shell completes for the first word: choices "a b", FILE, or nothing.
    const char *firstWords;
};

const QList<BurnixCliAction> &burnixCliActions();
const BurnixCliAction *findBurnixCliAction(const QString &name);
// Whether the action takes its own option `name` (without "--").
bool burnixActionTakes(const BurnixCliAction &a, const QString &name);

// --help: every option and every action.
QString burnixCliUsage();
// ACTION --help: that action's words, what it does and its own options.
QString burnixCliActionHelp(const BurnixCliAction &a);
QString burnixBashCompletion();
