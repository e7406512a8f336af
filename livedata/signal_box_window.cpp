/*
 * Base dialog for the signalization and self-diagnosis windows. It keeps the named check boxes in
 * boxes_ and redraws the stored states whenever a box is clicked. On every showing it centres
 * itself, clears its close flags and calls the subclass's FormShow.
 */
#include "livedata/signal_box_window.h"

#include "livedata/widget_style.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

SignalBoxWindow::SignalBoxWindow(QWidget *parent) : QDialog(parent)
{
    // A border without the close box, as a modal information window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

QCheckBox *SignalBoxWindow::addBox(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = named(new QCheckBox(caption, parent), name);
    boxes_.insert(name, b);
    connect(b, &QCheckBox::clicked, this, [this] { ShowData(); });
    return b;
}

void SignalBoxWindow::SetCheckBoxEnabled(QCheckBox *box)
{
    box->setEnabled(true);
    setTextColour(box, LiveColour::windowText());
}

void SignalBoxWindow::SetCheckBoxDisabled(QCheckBox *box)
{
    setTextColour(box, LiveColour::grey());
    box->setChecked(false);
    box->setEnabled(false);
}

void SignalBoxWindow::SetCheckBoxWithFlagAndColor(
    QCheckBox *box, bool flag, const QColor &colour, QLabel *rowLabel)
{
    box->setChecked(flag);
    // An unchecked box keeps whatever background it had, so callers reset backgrounds before
    // calling this.
    if (!flag) return;
    if (rowLabel)
        setBackColour(rowLabel, colour);
    else
        setBackColour(box, colour);
}

void SignalBoxWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (QWidget *p = parentWidget()) {
        const QRect r = p->window()->frameGeometry();
        // Centres on the frame of the parent's top-level window, not on the parent widget itself.
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    systemClose_ = false;
    ownClose_ = false;
    FormShow();
}

void SignalBoxWindow::okClicked()
{
    ownClose_ = true;
    done(1);
}

void SignalBoxWindow::keyPressEvent(QKeyEvent *e)
{
    // Escape is marked as the dialog's own close before QDialog handles the key, so a closeEvent
    // it leads to is not counted as the window manager's.
    if (e->key() == Qt::Key_Escape) ownClose_ = true;
    QDialog::keyPressEvent(e);
}

void SignalBoxWindow::closeEvent(QCloseEvent *e)
{
    if (!ownClose_) systemClose_ = true;
    QDialog::closeEvent(e);
}
