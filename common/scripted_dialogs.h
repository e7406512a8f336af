#pragma once
// Test double of the Dialogs seam: records what was shown and answers from queues.
#include "common/detailed_boxes.h"
#include "common/dialogs.h"

#include <QQueue>
#include <QVector>

class ScriptedDialogs : public Dialogs, public DetailedBoxes
{
public:
    struct Shown {
        QString kind;  // "message", "open", "new" (may not exist), "save", "dialog"
        QString caption;
        QString text;  // message text, a file dialog's folder or proposed file, or the dialog's objectName
        DialogIcon icon = DialogIcon::None;
        QList<DialogButton> buttons;
        QString details {};  // a box's details text
        // A save dialog: whether it would itself ask before a file is overwritten.
        OverwriteQuestion overwrite = OverwriteQuestion::ByDialog;
    };

    QVector<Shown> shown;
    QQueue<DialogButton> buttonAnswers;  // empty: the first button offered
    QQueue<QString> fileAnswers;         // empty: cancelled
    QQueue<int> dialogAnswers;           // empty: rejected (0)

    DialogButton message(const QString &caption, const QString &text, DialogIcon icon,
        const QList<DialogButton> &buttons) override;
    DialogButton detailedMessage(const QString &caption, const QString &text, const QString &details,
        DialogIcon icon, const QList<DialogButton> &buttons) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString newOrExistingFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
        OverwriteQuestion overwrite = OverwriteQuestion::ByDialog) override;
    int execDialog(QDialog *dialog) override;

    bool wasShown(const QString &caption, const QString &text) const;
    int count(const QString &text) const;
    void clear() { shown.clear(); }
};

// Installs a ScriptedDialogs for the lifetime of the object.
class ScopedScriptedDialogs : public ScriptedDialogs
{
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs() override;

private:
    Dialogs *previous_;
};
