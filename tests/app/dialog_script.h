#pragma once
// Scripted dialogs that also work the modal forms: a script queued for a form's objectName
// runs when the form would be shown; it fills the form's controls and clicks its buttons, and
// the form's own handlers decide the result (0 while the form would still be open). Boxes are
// recorded and answered as ScriptedDialogs does.
#include "common/scripted_dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QLineEdit>
#include <QQueue>

#include <functional>

#include <gtest/gtest.h>

class DialogScript : public ScopedScriptedDialogs
{
public:
    using Script = std::function<void(QDialog *)>;

    void on(const QString &formName, Script script) { scripts_[formName].enqueue(std::move(script)); }
    int pending() const
    {
        int n = 0;
        for (const auto &q : scripts_) n += static_cast<int>(q.size());
        return n;
    }

    int execDialog(QDialog *dialog) override
    {
        auto it = scripts_.find(dialog->objectName());
        if (it == scripts_.end() || it->isEmpty()) return ScriptedDialogs::execDialog(dialog);
        shown.push_back({"dialog", dialog->windowTitle(), dialog->objectName(), DialogIcon::None, {}});
        dialog->setResult(0);
        const Script script = it->dequeue();
        script(dialog);
        return dialog->result();
    }

private:
    QHash<QString, QQueue<Script>> scripts_;
};

// Controls of a form by objectName.
template<typename T = QWidget>
T *control(QObject *form, const char *name)
{
    T *w = form->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}
inline void click(QObject *form, const char *name)
{
    if (auto *b = control<QAbstractButton>(form, name)) b->click();
}
inline void type(QObject *form, const char *name, const QString &text)
{
    if (auto *e = control<QLineEdit>(form, name)) e->setText(text);
}
inline QString textOf(QObject *form, const char *name)
{
    auto *e = control<QLineEdit>(form, name);
    return e ? e->text() : QString();
}
