#pragma once
// Small widget helpers shared by the main window, its dialogs and the subsystems' pages:
// an objectName given at creation, dialog borders, centring, radio buttons, Enter.
#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

// A dialog border without border icons (no close box, no maximise/minimise).
inline void setDialogBorderWithoutIcons(QDialog *d)
{
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// Centres `w` on `on` (or leaves it where it is when `on` is null).
inline void centreWindowOn(QWidget *w, const QWidget *on)
{
    if (!on) return;
    const QRect r = on->frameGeometry();
    w->move(r.center() - QPoint(w->width() / 2, w->height() / 2));
}

// Shows or hides a tab. Qt 6.4 drops a pending relayout of the tab bar when a tab is set to the
// state it already has, leaving the bar with stale tab rects (no size, tabs out of reach), so
// only a real change is passed on.
inline void setTabShown(QTabWidget *tabs, int index, bool shown)
{
    if (tabs->isTabVisible(index) != shown) tabs->setTabVisible(index, shown);
}

// Unchecks an auto-exclusive radio button (Qt refuses to uncheck the checked one otherwise).
inline void uncheckRadio(QAbstractButton *b)
{
    const bool ex = b->autoExclusive();
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(ex);
}

// Enter presses the button that has the focus and nothing else (no default button); true
// when the key was Enter.
inline bool pressFocusedButtonOnEnter(QDialog *d, QKeyEvent *e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    if (auto *b = qobject_cast<QPushButton *>(d->focusWidget())) b->click();
    return true;
}

// `w` with its objectName, for creating a control in one expression.
template<typename T>
T *named(T *w, const char *objectName)
{
    w->setObjectName(QString::fromLatin1(objectName));
    return w;
}

template<typename T>
T *named(T *w, const QString &objectName)
{
    w->setObjectName(objectName);
    return w;
}
