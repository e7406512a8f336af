#pragma once
// Every message box, question, file dialog and modal form result goes through this seam,
// so tests can answer them from a queue instead of running a modal loop.
#include <QList>
#include <QString>
#include <QStringList>

class QDialog;

enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogButton { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore };
// Who asks before a file chosen for saving is overwritten: the save dialog itself, or the
// caller, which has its own warning and must be the only question.
enum class OverwriteQuestion { ByDialog, ByCaller };

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // A message box; returns the button pressed (Cancel/No when closed by Escape).
    virtual DialogButton message(
        const QString &caption, const QString &text, DialogIcon icon, const QList<DialogButton> &buttons) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
        OverwriteQuestion overwrite = OverwriteQuestion::ByDialog) = 0;
    // A file to open that need not exist yet (the caller creates it); an open dialog unless
    // the implementation knows better.
    virtual QString newOrExistingFileName(const QString &caption, const QString &dir, const QString &filter)
    {
        return openFileName(caption, dir, filter);
    }
    // Runs a modal form; returns its result code (QDialog::Accepted = 1, Rejected = 0).
    virtual int execDialog(QDialog *dialog) = 0;

    // Shorthands for the usual boxes.
    void info(const QString &caption, const QString &text)
    {
        message(caption, text, DialogIcon::Information, {DialogButton::Ok});
    }
    void warning(const QString &caption, const QString &text)
    {
        message(caption, text, DialogIcon::Warning, {DialogButton::Ok});
    }
    void error(const QString &caption, const QString &text)
    {
        message(caption, text, DialogIcon::Error, {DialogButton::Ok});
    }
};

// The process-wide instance; the program installs the Qt one, tests a scripted one.
Dialogs &dialogs();
void setDialogs(Dialogs *d);
