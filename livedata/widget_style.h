#pragma once
// Small helpers of the live data windows: colours and the fixed colours they use (names
// come from frame/widgets.h).
#include "frame/widgets.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QWidget>

namespace LiveColour {
inline QColor grey()
{
    return QColor(128, 128, 128);
}
inline QColor darkRed()
{
    return QColor(165, 0, 0);
}
inline QColor darkYellow()
{
    return QColor(195, 195, 0);
}
inline QColor red()
{
    return QColor(255, 0, 0);
}
inline QColor yellow()
{
    return QColor(255, 255, 0);
}
// The system's button face and window text colours.
inline QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}
inline QColor windowText()
{
    return QApplication::palette().color(QPalette::WindowText);
}
}  // namespace LiveColour

inline void setTextColour(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

inline QColor textColour(const QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

// The background of a label or check box (the VCL "Color" of a control).
inline void setBackColour(QWidget *w, const QColor &c)
{
    w->setAutoFillBackground(true);
    w->setBackgroundRole(QPalette::Window);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

inline QColor backColour(const QWidget *w)
{
    return w->palette().color(w->backgroundRole());
}
