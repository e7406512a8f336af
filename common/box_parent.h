#pragma once
// Which window a box or dialog belongs to: the program's window in front, so that the box is
// seen and answered there. A progress window kept above the others (the survey's, the
// journals') would otherwise hide a box that belongs to the main window behind it, and a
// hidden modal box leaves the program looking frozen.
class QWidget;

// The window in front: a modal window kept above, else a visible window kept above, else the
// modal window, else the active window, else `fallback`.
QWidget *boxParent(QWidget *fallback);
// For a box or dialog about to be shown over `front`: kept above as well when `front` is,
// and transient for it (the window manager stacks it over that window).
void keepOver(QWidget *box, QWidget *front);
