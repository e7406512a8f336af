/*
 * Shows the program's message boxes and file dialogs through Qt, turning DialogButton and
 * DialogIcon values into Qt's standard buttons and icons and back. Each box and dialog is parented
 * to boxParent(parent_) and passed to keepOver before it runs modally. message() is
 * detailedMessage() without details. The three file-name methods differ only in the file mode,
 * accept mode and options they hand to fileName().
 */
#include "common/qt_dialogs.h"

#include "common/box_parent.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace {
// None maps to NoButton, which adds nothing when OR-ed into a button set.
QMessageBox::StandardButton toQt(DialogButton b)
{
    switch (b) {
    case DialogButton::Ok:
        return QMessageBox::Ok;
    case DialogButton::Cancel:
        return QMessageBox::Cancel;
    case DialogButton::Yes:
        return QMessageBox::Yes;
    case DialogButton::No:
        return QMessageBox::No;
    case DialogButton::Abort:
        return QMessageBox::Abort;
    case DialogButton::Retry:
        return QMessageBox::Retry;
    case DialogButton::Ignore:
        return QMessageBox::Ignore;
    case DialogButton::None:
        break;
    }
    return QMessageBox::NoButton;
}

// Takes exec()'s int result; any code that is not one of these standard buttons becomes None.
DialogButton fromQt(int b)
{
    switch (b) {
    case QMessageBox::Ok:
        return DialogButton::Ok;
    case QMessageBox::Cancel:
        return DialogButton::Cancel;
    case QMessageBox::Yes:
        return DialogButton::Yes;
    case QMessageBox::No:
        return DialogButton::No;
    case QMessageBox::Abort:
        return DialogButton::Abort;
    case QMessageBox::Retry:
        return DialogButton::Retry;
    case QMessageBox::Ignore:
        return DialogButton::Ignore;
    default:
        return DialogButton::None;
    }
}

QMessageBox::Icon iconOf(DialogIcon icon)
{
    switch (icon) {
    case DialogIcon::Information:
        return QMessageBox::Information;
    case DialogIcon::Warning:
        return QMessageBox::Warning;
    case DialogIcon::Error:
        // The Error icon of the program is Qt's Critical one.
        return QMessageBox::Critical;
    case DialogIcon::Question:
        return QMessageBox::Question;
    case DialogIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

bool installRussianQtTranslations(QCoreApplication *app)
{
    // The translator is owned by app; if loading fails it is deleted at once, so no unused
    // translator stays behind.
    auto *t = new QTranslator(app);
    if (!t->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

DialogButton QtDialogs::message(
    const QString &caption, const QString &text, DialogIcon icon, const QList<DialogButton> &buttons)
{
    return detailedMessage(caption, text, QString(), icon, buttons);
}

DialogButton QtDialogs::detailedMessage(const QString &caption, const QString &text, const QString &details,
    DialogIcon icon, const QList<DialogButton> &buttons)
{
    QWidget *front = boxParent(parent_);
    QMessageBox box(iconOf(icon), caption, text, QMessageBox::NoButton, front);
    keepOver(&box, front);
    if (!details.isEmpty()) box.setDetailedText(details);
    QMessageBox::StandardButtons set;
    for (DialogButton b : buttons) set |= toQt(b);
    // An empty list still gives a box with OK, so that it can be answered.
    if (set == QMessageBox::NoButton) set = QMessageBox::Ok;
    box.setStandardButtons(set);
    // The first button offered is the default, the one Enter chooses.
    if (!buttons.isEmpty()) box.setDefaultButton(toQt(buttons.first()));
    const int r = box.exec();
    // None means no standard button was chosen; the fallback below then picks one, for example No
    // for {Yes, No} and Abort for {Retry, Abort}.
    DialogButton answer = fromQt(r);
    if (answer == DialogButton::None) {
        // Closed without a button: the escape answer of the offered set.
        answer = buttons.contains(DialogButton::Cancel) ? DialogButton::Cancel
            : buttons.contains(DialogButton::No)        ? DialogButton::No
            : buttons.isEmpty()                         ? DialogButton::Ok
                                                        : buttons.last();
    }
    return answer;
}

QString QtDialogs::qtFilter(const QString &filter)
{
    if (!filter.contains('|')) return filter;
    const QStringList parts = filter.split('|');
    QStringList out;
    // Keeps the even-indexed pieces, the descriptions, and drops the pattern after each. "Text
    // (*.txt)|*.txt|All (*.*)|*.*" splits into four pieces, and pieces 0 and 2 are kept. A
    // trailing description with no pattern after it is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
    return out.join(QLatin1String(";;"));
}

QString QtDialogs::fileName(const QString &caption, const QString &dir, const QString &filter,
    QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, QFileDialog::Options options)
{
    QWidget *front = boxParent(parent_);
    QFileDialog d(front, caption, dir, qtFilter(filter));
    keepOver(&d, front);
    d.setOptions(options);
    d.setFileMode(mode);
    d.setAcceptMode(accept);
    // A cancel, or an accepted dialog with nothing selected, gives an empty string; only the first
    // selected file is returned.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return QString();
    return d.selectedFiles().first();
}

QString QtDialogs::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return fileName(caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, {});
}

QString QtDialogs::newOrExistingFileName(const QString &caption, const QString &dir, const QString &filter)
{
    // An open dialog that also takes a name typed for a file not there yet.
    return fileName(caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptOpen, {});
}

QString QtDialogs::saveFileName(
    const QString &caption, const QString &dir, const QString &filter, OverwriteQuestion overwrite)
{
    // With ByCaller, Qt's own overwrite question is turned off and the caller asks instead;
    // otherwise the dialog asks.
    const QFileDialog::Options options = overwrite == OverwriteQuestion::ByCaller
        ? QFileDialog::Options(QFileDialog::DontConfirmOverwrite)
        : QFileDialog::Options();
    return fileName(caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, options);
}

int QtDialogs::execDialog(QDialog *dialog)
{
    // A null dialog is answered 0, the same as a rejected one.
    if (!dialog) return 0;
    // A form is shown again later: kept above only while it stands over a window kept above.
    const bool above = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    keepOver(dialog, boxParent(parent_));
    const int result = dialog->exec();
    // The on-top flag that keepOver may have added is taken off again if the dialog did not have
    // it before.
    if (!above && dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    return result;
}
