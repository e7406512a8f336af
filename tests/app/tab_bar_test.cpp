// The main window's tab bar: in every selection mode, choosing each
// shown tab in turn leaves every shown tab reachable (in view, or brought there by an enabled
// scroll arrow), at the window's default size, at 1024 x 768 and at 800 x 600.
#include "devices/selection_layout.h"
#include "mainform_fixture.h"

#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The part of the bar that shows tabs: left of the scroll arrows when they are shown.
QRect tabView(QTabBar *bar, const QList<QToolButton *> &arrows)
{
    QRect view = bar->rect();
    for (QToolButton *a : arrows) {
        if (!a->isVisible()) continue;
        if (a->geometry().left() > view.center().x())
            view.setRight(qMin(view.right(), a->geometry().left() - 1));
        else
            view.setLeft(qMax(view.left(), a->geometry().right() + 1));
    }
    return view;
}

// Clicks the scroll arrow towards tab `t` until the tab is wholly in view; false when the arrow
// it needs is hidden or greyed, or the clicks do not bring it there.
bool reachable(QTabBar *bar, int t)
{
    const QList<QToolButton *> arrows = bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    for (int step = 0; step <= kMainPageCount; ++step) {
        const QRect view = tabView(bar, arrows);
        const QRect r = bar->tabRect(t);
        if (!r.isEmpty() && view.contains(r)) return true;
        if (arrows.size() != 2) return false;
        QToolButton *towards = nullptr;
        for (QToolButton *a : arrows)
            if ((a->arrowType() == Qt::LeftArrow) == (r.center().x() < view.center().x())) towards = a;
        if (!towards || !towards->isVisible() || !towards->isEnabled()) return false;
        towards->click();
        QCoreApplication::processEvents();
    }
    return false;
}

class TabBarTest : public MainFormTest, public ::testing::WithParamInterface<SelectionMode>
{ };

TEST_P(TabBarTest, EveryShownTabStaysReachableWhicheverIsChosen)
{
    FrameProbe &f = make();
    f.show();
    awaitStartCycle();
    applySelectionLayout(f, GetParam());
    QTabBar *bar = f.PageControl->tabBar();
    QList<int> shown;
    for (int i = 0; i < kMainPageCount; ++i)
        if (f.PageControl->isTabVisible(i)) shown << i;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_FALSE(f.PageControl->isTabVisible(static_cast<int>(MainPage::Debug)));
    EXPECT_FALSE(f.PageControl->isTabVisible(static_cast<int>(MainPage::Debug2)));
    const QSize defaultSize = f.size();
    for (const QSize &size : {defaultSize, QSize(1024, 768), QSize(800, 600)}) {
        f.resize(size);
        pump();
        for (int chosen : shown) {
            {
                // The bar alone: the pages' entry actions want a device or a database.
                const QSignalBlocker quiet(f.PageControl);
                bar->setCurrentIndex(chosen);
            }
            pump();
            EXPECT_EQ(f.activePage(), static_cast<MainPage>(chosen));
            for (int t : shown)
                EXPECT_TRUE(reachable(bar, t)) << "size " << size.width() << "x" << size.height() << ", tab "
                                               << f.PageControl->tabText(t).toStdString() << " after "
                                               << f.PageControl->tabText(chosen).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TabBarTest,
    ::testing::Values(SelectionMode::Device, SelectionMode::Database, SelectionMode::File));

}  // namespace
