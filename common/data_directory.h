#pragma once
// Where a program keeps its settings file and the files beside it: the folder named by its
// environment variable; else the program's own folder when it holds the settings file
// (portable use); else the user's data folder ($XDG_DATA_HOME/NAME, by default
// ~/.local/share/NAME), since an installed program's folder is not writable.
#include <QString>

struct DataDirectoryRule {
    const char *environmentVariable;  // "ORB_KTZRPN_HOME"
    QString settingsFileName;         // "ORB_KTZRPN.ini"
    QString userFolderName;           // "ORB_KTZRPN"
};

// The rule on given facts: `home` is the variable's value, `userFolder` the folder in the
// user's data folder. Touches nothing but the test for the settings file.
QString chooseDataDirectory(const QString &home, const QString &programDir, const QString &settingsFileName,
    const QString &userFolder);

// The rule for the running program, without a trailing separator. `create` makes the folder
// when it does not exist yet (the window programs on their first start).
QString dataDirectory(const DataDirectoryRule &rule, bool create);
