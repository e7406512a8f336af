#pragma once
// The program's Dialogs: real Qt message boxes, file dialogs and modal forms.
#include "common/detailed_boxes.h"
#include "common/dialogs.h"

#include <QFileDialog>

class QCoreApplication;
class QWidget;

// Loads Qt's Russian translations (standard buttons read "Отмена", "Да", ...); false when
// the translation files are not installed.
bool installRussianQtTranslations(QCoreApplication *app);

class QtDialogs : public Dialogs, public DetailedBoxes
{
public:
    // Boxes belong to the program's window in front (common/box_parent.h), `parent` (the main
    // window) when no other is.
    explicit QtDialogs(QWidget *parent = nullptr) : parent_(parent) { }
    void setParent(QWidget *parent) { parent_ = parent; }

    DialogButton message(const QString &caption, const QString &text, DialogIcon icon,
        const QList<DialogButton> &buttons) override;
    DialogButton detailedMessage(const QString &caption, const QString &text, const QString &details,
        DialogIcon icon, const QList<DialogButton> &buttons) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString newOrExistingFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter,
        OverwriteQuestion overwrite = OverwriteQuestion::ByDialog) override;
    int execDialog(QDialog *dialog) override;

    // The filter form of our callers, "Text (*.txt)|*.txt|All (*.*)|*.*" becomes Qt's
    // "Text (*.txt);;All (*.*)"; a filter already in Qt's form is kept.
    static QString qtFilter(const QString &filter);

private:
    QString fileName(const QString &caption, const QString &dir, const QString &filter,
        QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, QFileDialog::Options options);

    QWidget *parent_;
};
