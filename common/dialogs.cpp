/*
 * Holds the process-wide Dialogs pointer and the scripted implementation used before a program
 * installs its own. ScriptedDialogs records each box and file dialog in `shown` and answers from
 * its queues, with a default answer when a queue is empty. ScopedScriptedDialogs installs itself
 * for a scope and then restores the instance that was there before.
 */
#include "common/dialogs.h"
#include "common/detailed_boxes.h"
#include "common/scripted_dialogs.h"

namespace {
Dialogs *g_dialogs = nullptr;
ScriptedDialogs g_fallback;  // until the program installs the Qt one: answers, never blocks
}  // namespace

Dialogs &dialogs()
{
    return g_dialogs ? *g_dialogs : g_fallback;
}
void setDialogs(Dialogs *d)
{
    g_dialogs = d;
}

DialogButton ScriptedDialogs::message(
    const QString &caption, const QString &text, DialogIcon icon, const QList<DialogButton> &buttons)
{
    shown.push_back({"message", caption, text, icon, buttons});
    // A queued answer is returned even when it is not one of the offered buttons; with nothing
    // queued, the first offered button is returned, or Ok when none were offered.
    if (!buttonAnswers.isEmpty()) return buttonAnswers.dequeue();
    return buttons.isEmpty() ? DialogButton::Ok : buttons.first();
}

void errorWithDetails(const QString &caption, const QString &text, const QString &details)
{
    // Details are shown only when the installed Dialogs also implements DetailedBoxes; otherwise a
    // plain error box is shown without them.
    if (auto *boxes = dynamic_cast<DetailedBoxes *>(&dialogs()))
        boxes->detailedMessage(caption, text, details, DialogIcon::Error, {DialogButton::Ok});
    else
        dialogs().error(caption, text);
}

DialogButton ScriptedDialogs::detailedMessage(const QString &caption, const QString &text,
    const QString &details, DialogIcon icon, const QList<DialogButton> &buttons)
{
    const DialogButton answer = message(caption, text, icon, buttons);
    // message has just appended its entry, so last() is this box's entry.
    shown.last().details = details;
    return answer;
}

QString ScriptedDialogs::openFileName(const QString &caption, const QString &dir, const QString &)
{
    shown.push_back({"open", caption, dir, DialogIcon::None, {}});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedDialogs::newOrExistingFileName(const QString &caption, const QString &dir, const QString &)
{
    shown.push_back({"new", caption, dir, DialogIcon::None, {}});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString ScriptedDialogs::saveFileName(
    const QString &caption, const QString &dir, const QString &, OverwriteQuestion overwrite)
{
    shown.push_back({"save", caption, dir, DialogIcon::None, {}, {}, overwrite});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

int ScriptedDialogs::execDialog(QDialog *dialog)
{
    Q_UNUSED(dialog);
    shown.push_back({"dialog", QString(), QString(), DialogIcon::None, {}});
    // With no queued answer the form counts as rejected (0).
    return dialogAnswers.isEmpty() ? 0 : dialogAnswers.dequeue();
}

bool ScriptedDialogs::wasShown(const QString &caption, const QString &text) const
{
    for (const auto &s : shown)
        if (s.caption == caption && s.text == text) return true;
    return false;
}

int ScriptedDialogs::count(const QString &text) const
{
    int n = 0;
    for (const auto &s : shown) n += s.text == text;
    return n;
}

ScopedScriptedDialogs::ScopedScriptedDialogs() : previous_(&dialogs())
{
    setDialogs(this);
}
ScopedScriptedDialogs::~ScopedScriptedDialogs()
{
    // This puts back whatever was installed before, the fallback included, so nested scopes must
    // end in reverse order.
    setDialogs(previous_ == this ? nullptr : previous_);
}
