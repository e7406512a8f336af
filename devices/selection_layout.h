#pragma once
// Which pages, buttons and menu items of the main window are shown after a device was
// selected, for live device work, the database and a loaded data file.
#include "devices/device_selection_controller.h"

class QWidget;
class Workbench;

// Shows and hides the tabs, the device and database buttons of the configuration pages, the
// clock group, the device tree and the menu items as the mode wants them, and makes the
// configuration editors writable (device, database) or read-only (file).
void applySelectionLayout(Workbench &wb, SelectionMode mode);
// The page the mode starts on: the main window, or the measurements database.
int firstPageOf(SelectionMode mode);
