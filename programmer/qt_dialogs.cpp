/*
 * Puts the Dialogs interface on Qt message boxes and file dialogs with no owner window. It maps
 * the program's DialogButton and DialogIcon values to Qt's enums and maps the clicked button back.
 */
#include "programmer/qt_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
QMessageBox::StandardButton toQt(DialogButton b)
{
    switch (b) {
    case DialogButton::Ok: return QMessageBox::Ok;
    case DialogButton::Cancel: return QMessageBox::Cancel;
    case DialogButton::Yes: return QMessageBox::Yes;
    case DialogButton::No: return QMessageBox::No;
    case DialogButton::Abort: return QMessageBox::Abort;
    case DialogButton::Retry: return QMessageBox::Retry;
    case DialogButton::Ignore: return QMessageBox::Ignore;
    case DialogButton::None: break;
    }
    // None, and any value outside the enum, becomes NoButton.
    return QMessageBox::NoButton;
}

DialogButton fromQt(int b)
{
    switch (b) {
    case QMessageBox::Ok: return DialogButton::Ok;
    case QMessageBox::Cancel: return DialogButton::Cancel;
    case QMessageBox::Yes: return DialogButton::Yes;
    case QMessageBox::No: return DialogButton::No;
    case QMessageBox::Abort: return DialogButton::Abort;
    case QMessageBox::Retry: return DialogButton::Retry;
    case QMessageBox::Ignore: return DialogButton::Ignore;
    // Any result with no matching DialogButton reads as Cancel, so callers only ever see the
    // program's own values.
    default: return DialogButton::Cancel;
    }
}

QMessageBox::Icon iconOf(DialogIcon i)
{
    switch (i) {
    case DialogIcon::Information: return QMessageBox::Information;
    case DialogIcon::Warning: return QMessageBox::Warning;
    case DialogIcon::Error: return QMessageBox::Critical;
    case DialogIcon::Question: return QMessageBox::Question;
    case DialogIcon::None: break;
    }
    // None, and any value outside the enum, gives a box with no icon.
    return QMessageBox::NoIcon;
}
}  // namespace

DialogButton BurnixQtDialogs::message(const QString &caption, const QString &text, DialogIcon icon,
                                      const QList<DialogButton> &buttons)
{
    // No owner window: the programmer's boxes stand on their own.
    QMessageBox box(iconOf(icon), caption, text);
    for (DialogButton b : buttons) box.addButton(toQt(b));
    // An empty list still gets an Ok button, so the box always has one to close it.
    if (buttons.isEmpty()) box.addButton(QMessageBox::Ok);
    // exec blocks until a button is chosen and returns that button's standard value, which fromQt
    // maps back.
    return fromQt(box.exec());
}

QString BurnixQtDialogs::openFileName(const QString &caption, const QString &dir,
                                      const QString &filter)
{
    // The ReadOnly option stops the dialog from creating, renaming or deleting files while one is
    // chosen.
    return QFileDialog::getOpenFileName(nullptr, caption, dir, filter, nullptr,
                                        QFileDialog::ReadOnly);
}

QString BurnixQtDialogs::saveFileName(const QString &caption, const QString &dir,
                                      const QString &filter)
{
    // No options are passed, so Qt's usual overwrite confirmation applies to an existing file.
    return QFileDialog::getSaveFileName(nullptr, caption, dir, filter);
}

// Blocks until the dialog closes and returns its result code.
int BurnixQtDialogs::execDialog(QDialog *dialog) { return dialog->exec(); }
