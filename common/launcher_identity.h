#pragma once
// Ties a window program's windows to the menu entry that starts it: the desktop file's name
// (the application id the desktop's launchers and task bars match) and the entry's icon, so
// that the running window is shown with the launcher's icon and grouped under it.
class QString;

// `desktopName`: the desktop file's name without ".desktop", also the icon's name in the
// icon theme. The icon comes from the installed theme, else from the copy built into the
// program (":/icons/<desktopName>.svg").
void identifyWithLauncher(const QString &desktopName);
