#pragma once
// The Dialogs seam on real Qt message boxes and file dialogs, for the programmer.
#include "app/dialogs.h"

class BurnixQtDialogs : public Dialogs
{
public:
    DialogButton message(const QString &caption, const QString &text, DialogIcon icon,
                         const QList<DialogButton> &buttons) override;
    QString openFileName(const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir,
                         const QString &filter) override;
    int execDialog(QDialog *dialog) override;
};
