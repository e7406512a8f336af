#pragma once
// Buttons of the two hidden debugging pages: menus, timers and the service window run the
// handlers of these buttons, so each subsystem puts its own there.
#include <QString>

class QPushButton;
class QWidget;

// Adds a button to the button grid of a debugging page (made on first use, below what the
// page already holds). The caller connects its `clicked`.
QPushButton *addDebugButton(QWidget *debugPage, const char *objectName, const QString &caption);
