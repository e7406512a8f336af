/*
 * Picks the window a message box should belong to and makes a box stand over it. boxParent prefers
 * windows kept above the others, so that a box is not hidden behind them, and keepOver copies that
 * window's stay-on-top flag to the box and makes the box transient for it.
 */
#include "common/box_parent.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace {
bool keptAbove(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
        (type == Qt::Window || type == Qt::Dialog);
}
}  // namespace

QWidget *boxParent(QWidget *fallback)
{
    QWidget *modal = QApplication::activeModalWidget();
    // A modal window kept above comes first, then any visible window kept above, and only then a
    // plain modal window, which could sit behind it.
    if (modal && keptAbove(modal)) return modal;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (keptAbove(w)) return w;
    if (modal) return modal;
    if (QWidget *active = QApplication::activeWindow()) return active;
    return fallback;
}

void keepOver(QWidget *box, QWidget *front)
{
    if (!box || !front || box == front) return;
    if (keptAbove(front) && !box->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A dialog made with another parent keeps it as owner; only the window system learns
    // which window it stands over.
    if (box->parentWidget() != front) {
        // winId() creates the native window, so windowHandle() is not null even for a box that has
        // not been shown yet.
        box->winId();
        if (QWindow *w = box->windowHandle()) w->setTransientParent(front->window()->windowHandle());
    }
}
