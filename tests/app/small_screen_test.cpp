// The main window on a 1024 x 768 screen: in every selection mode and with every shown tab
// chosen in turn, the window keeps that size (its minimum fits) and the chosen page is not
// squeezed below its own minimum: it scrolls instead, so each of its controls can be reached.
#include "devices/selection_layout.h"
#include "mainform_fixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

const QSize kScreen(1024, 768);

bool fits(const QSize &s)
{
    return s.width() <= kScreen.width() && s.height() <= kScreen.height();
}

std::string text(const QSize &s)
{
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

// The scroll area a page is shown in; null when it has none.
QScrollArea *scrollerOf(QWidget *page)
{
    QWidget *viewport = page->parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

class SmallScreenTest : public MainFormTest, public ::testing::WithParamInterface<SelectionMode>
{ };

TEST_P(SmallScreenTest, TheWindowFitsAndEveryPageScrollsInsteadOfBeingSqueezed)
{
    FrameProbe &f = make();
    f.show();
    awaitStartCycle();
    applySelectionLayout(f, GetParam());
    // A long status line is cut rather than widening the window.
    f.setStatus(QStringLiteral("Исходные данные не были загружены. ").repeated(6), true);
    f.resize(kScreen);
    pump();
    for (int chosen = 0; chosen < kMainPageCount; ++chosen) {
        if (!f.PageControl->isTabVisible(chosen)) continue;
        const std::string tab = f.PageControl->tabText(chosen).toStdString();
        {
            // The bar alone: the pages' entry actions want a device or a database.
            const QSignalBlocker quiet(f.PageControl);
            f.PageControl->tabBar()->setCurrentIndex(chosen);
        }
        pump();
        EXPECT_EQ(f.activePage(), static_cast<MainPage>(chosen));
        EXPECT_TRUE(fits(f.minimumSizeHint())) << tab << ": " << text(f.minimumSizeHint());
        EXPECT_TRUE(fits(f.minimumSize())) << tab << ": " << text(f.minimumSize());
        EXPECT_EQ(f.size(), kScreen) << tab << ": " << text(f.size());

        QWidget *page = f.page(static_cast<MainPage>(chosen));
        const QSize wanted = page->minimumSizeHint().expandedTo(page->minimumSize());
        EXPECT_GE(page->width(), wanted.width())
            << tab << ": " << text(page->size()) << " < " << text(wanted);
        EXPECT_GE(page->height(), wanted.height())
            << tab << ": " << text(page->size()) << " < " << text(wanted);
        // What does not fit beside the tree can be scrolled to.
        QScrollArea *scroller = scrollerOf(page);
        ASSERT_NE(scroller, nullptr) << tab;
        const QSize view = scroller->viewport()->size();
        EXPECT_EQ(scroller->horizontalScrollBar()->isVisible(), page->width() > view.width()) << tab;
        EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), page->height() > view.height()) << tab;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SmallScreenTest,
    ::testing::Values(SelectionMode::Device, SelectionMode::Database, SelectionMode::File));

}  // namespace
