/*
 * Switches the main window between the three selection modes by looking objects up by name. Each
 * table row names a child widget, action or menu and says in which modes it is on.
 * applySelectionLayout walks the tables with findChild and skips any name it does not find. Tabs
 * are handled by page index: the device pages follow the Device mode, the database pages stay
 * shown, and the two debug pages are always hidden. The device tree is hidden in File mode and
 * gets its width back otherwise.
 */
#include "devices/selection_layout.h"
#include "frame/widgets.h"

#include "frame/main_page.h"
#include "frame/workbench.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Width the device tree gets in its splitter each time it is shown again.
constexpr int kTreeWidth = 130;

// One row of the table: in which modes the item is on (visible and enabled); off is hidden.
struct Row {
    // Matched against objectName, so an object renamed in the window no longer follows the table,
    // with no error.
    const char *name;
    bool device, database, file;
};

// Tabs of the live device, and those every mode shows.
const MainPage kDevicePages[] = {MainPage::MainWindow, MainPage::ArchiveJournal, MainPage::SwitchJournal,
    MainPage::EventsJournal, MainPage::Oscillograms};
const MainPage kDatabasePages[] = {MainPage::ArchiveDB, MainPage::SwitchDB, MainPage::EventsDB,
    MainPage::OscillogramsDB, MainPage::Configuration};

// A row such as {name, true, true, false} is visible and enabled for Device and Database, and
// hidden and disabled for File.
const Row kWidgets[] = {
    {"KTZRPNGetDeviceConfigureInfoFromDeviceButton", true, false, false},
    {"KTZRPNSetDeviceConfigureInfoToDeviceButton", true, false, false},
    {"KTZRPNGetControlConfigureInfoFromDeviceButton", true, false, false},
    {"KTZRPNSetControlConfigureInfoToDeviceButton", true, false, false},
    {"GroupBox82", true, false, false},
    {"KTZRPNGetOscillogramsToDatabaseButton", true, false, false},
    {"KTZRPNGetDeviceConfigureInfoFromDatabaseButton", true, true, false},
    {"KTZRPNSetDeviceConfigureInfoToDatabaseButton", true, true, false},
    {"KTZRPNSetInitDeviceValuesButton", true, true, false},
    {"KTZRPNGetControlConfigureInfoFromDatabaseButton", true, true, false},
    {"KTZRPNSetControlConfigureInfoToDatabaseButton", true, true, false},
    {"KTZRPNSetInitControlValuesButton", true, true, false},
};

// Actions are hidden and disabled together through setOn, so a hidden action cannot be triggered
// by its shortcut either.
const Row kActions[] = {
    {"MenuItemQuestioning", true, true, false},
    {"KTZRPNServiceFunctionsMenu", true, false, false},
    {"SaveDataToMDBMenu", true, false, false},
    {"ChooseProgramModeMenu", true, true, true},
    {"LoadDataFromMDBMenu", false, false, true},
    {"SaveConfigToFileMenu", true, false, false},
    {"LoadConfigFromFileMenu", true, false, false},
    {"ExportArchiveMenu", true, false, true},
    {"ExportSwitchMenu", true, false, true},
    {"ExportEventsMenu", true, false, true},
};
// A menu is switched through its menuAction, which hides or shows its entry in the parent menu or
// menu bar.
const Row kMenus[] = {
    {"ServiceMenu", true, true, false},
};

// Picks the row's column for the mode: for ExportArchiveMenu that is true for Device and File and
// false for Database.
bool on(const Row &r, SelectionMode mode)
{
    switch (mode) {
    case SelectionMode::Device:
        return r.device;
    case SelectionMode::Database:
        return r.database;
    case SelectionMode::File:
        return r.file;
    }
    // Reached only for a value outside the three enumerators, which then counts as off.
    return false;
}

void setOn(QAction *a, bool shown)
{
    // A name with no matching action in the window is skipped.
    if (!a) return;
    a->setVisible(shown);
    a->setEnabled(shown);
}

}  // namespace

int firstPageOf(SelectionMode mode)
{
    // Device starts on the MainWindow page; Database and File both start on ArchiveDB. The page
    // enum value is used directly as the tab index.
    return static_cast<int>(mode == SelectionMode::Device ? MainPage::MainWindow : MainPage::ArchiveDB);
}

void applySelectionLayout(Workbench &wb, SelectionMode mode)
{
    QWidget *w = wb.mainWindow();
    if (auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("PageControl"))) {
        // Code changes of the page control run no page entry action.
        const QSignalBlocker block(tabs);
        const bool device = mode == SelectionMode::Device;
        for (MainPage p : kDevicePages) setTabShown(tabs, static_cast<int>(p), device);
        for (MainPage p : kDatabasePages) setTabShown(tabs, static_cast<int>(p), true);
        // The two debug pages are hidden in every mode.
        setTabShown(tabs, static_cast<int>(MainPage::Debug), false);
        setTabShown(tabs, static_cast<int>(MainPage::Debug2), false);
        tabs->setCurrentIndex(firstPageOf(mode));
    }
    for (const Row &r : kWidgets)
        if (auto *c = w->findChild<QWidget *>(QLatin1String(r.name))) {
            // Visibility and enablement come from the same value, so an item is either usable or
            // gone.
            c->setVisible(on(r, mode));
            c->setEnabled(on(r, mode));
        }
    for (const Row &r : kActions) setOn(w->findChild<QAction *>(QLatin1String(r.name)), on(r, mode));
    for (const Row &r : kMenus)
        if (auto *m = w->findChild<QMenu *>(QLatin1String(r.name))) setOn(m->menuAction(), on(r, mode));

    // The tree is shown for Device and Database only.
    if (auto *tree = w->findChild<QTreeWidget *>(QStringLiteral("TreeView1"))) {
        const bool shown = mode != SelectionMode::File;
        tree->setVisible(shown);
        // Hidden, it takes no room in the splitter; shown, it gets its width back.
        auto *split = qobject_cast<QSplitter *>(tree->parentWidget());
        // -1 when the tree's parent is not a splitter; then only its visibility changes.
        const int i = split ? split->indexOf(tree) : -1;
        if (shown && i >= 0) {
            QList<int> sizes = split->sizes();
            int total = 0;
            for (int s : sizes) total += s;
            sizes[i] = kTreeWidth;
            // With two panes and the tree first, sizes {0, 900} give a total of 900 and become
            // {130, 770}. qMax keeps the neighbour at 0 when the total is under 130.
            if (sizes.size() > 1) sizes[i == 0 ? 1 : 0] = qMax(0, total - kTreeWidth);
            split->setSizes(sizes);
        }
    }
}
