// The program's Dialogs: real message boxes with Russian standard buttons.
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(QtDialogs, FilterTextBecomesQtsForm)
{
    EXPECT_EQ(QtDialogs::qtFilter(QStringLiteral("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*")),
        QStringLiteral("Текстовые файлы (*.txt);;Все файлы (*.*)"));
    EXPECT_EQ(QtDialogs::qtFilter(QStringLiteral("Данные (*.arp)")), QStringLiteral("Данные (*.arp)"));
}

TEST(QtDialogs, MessageBoxShowsCaptionTextRussianButtonsAndReturnsTheAnswer)
{
    ASSERT_TRUE(installRussianQtTranslations(qApp));
    QtDialogs d;
    QString title, text;
    QStringList buttons;
    QTimer::singleShot(50, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton *b : box->buttons()) buttons << b->text().remove('&');
        box->button(QMessageBox::Cancel)->click();
    });
    const DialogButton answer = d.message(QStringLiteral("Ошибка"), QStringLiteral("Текст вопроса"),
        DialogIcon::Error, {DialogButton::Ok, DialogButton::Cancel});
    EXPECT_EQ(answer, DialogButton::Cancel);
    EXPECT_EQ(title, QStringLiteral("Ошибка"));
    EXPECT_EQ(text, QStringLiteral("Текст вопроса"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << buttons.join(',').toStdString();
}

// The exchange log's file dialog takes a name typed for a file that is not there yet.
TEST(QtDialogs, NewOrExistingFileNameTakesAMissingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("new-log.txt"));
    QtDialogs d;
    bool seen = false;
    // Polled until the dialog is gone: under load it may come late, and a first accept may come
    // before its view has taken the typed name.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *fd = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!fd) return;
        seen = true;
        // Typed as a user would: selectFile() leaves the name field alone once it has the focus.
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(QFileInfo(missing).fileName());
        else
            fd->selectFile(missing);
        static_cast<QDialog *>(fd)->accept();  // QFileDialog::accept, with its checks
    });
    poll.start(20);
    const QString chosen = d.newOrExistingFileName(QStringLiteral("Выбрать файл протокола"), dir.path(),
        QStringLiteral("Текстовые файлы (*.txt)|*.txt"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(chosen, missing);
    EXPECT_FALSE(QFileInfo::exists(missing)) << "choosing creates nothing";
}

// A save over an existing file: the dialog asks only when the caller has no warning of its own.
TEST(QtDialogs, SaveDialogAsksBeforeOverwritingOnlyWhenTheCallerDoesNot)
{
    ASSERT_TRUE(installRussianQtTranslations(qApp));
    const struct {
        OverwriteQuestion overwrite;
        bool dialogAsks;
    } cases[] = {{OverwriteQuestion::ByCaller, false}, {OverwriteQuestion::ByDialog, true}};
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString existing = dir.filePath(QStringLiteral("old.txt"));
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        QtDialogs d;
        QStringList questions;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible()) continue;
                // The file dialog's own question; answered "yes" so the dialog ends.
                questions << box->text();
                box->button(QMessageBox::Yes)->click();
                return;
            }
            QWidget *modal = QApplication::activeModalWidget();
            auto *fd = qobject_cast<QFileDialog *>(modal);
            if (!fd) return;
            if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                edit->setText(QFileInfo(existing).fileName());
            else
                fd->selectFile(existing);
            // Queued: a question asked inside accept() is answered by this same timer, which
            // does not fire while its own slot runs.
            QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        });
        poll.start(20);
        const QString chosen = d.saveFileName(QStringLiteral("Выбрать файл"), dir.path(),
            QStringLiteral("Текстовые файлы (*.txt)|*.txt"), c.overwrite);
        poll.stop();
        EXPECT_EQ(chosen, existing);
        EXPECT_EQ(!questions.isEmpty(), c.dialogAsks) << questions.join('|').toStdString();
        if (c.dialogAsks && !questions.isEmpty()) {
            EXPECT_TRUE(questions.first().contains(QStringLiteral("замен"), Qt::CaseInsensitive))
                << questions.first().toStdString();
        }
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old")) << "choosing writes nothing";
    }
}
// A box belongs to the window in front: a progress window kept above takes it (and the box is
// kept above too), a box over that box the next one; with none of them, the main window.
TEST(QtDialogs, BoxesBelongToTheWindowInFront)
{
    QWidget main;
    main.show();
    QDialog progress;
    progress.setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    QtDialogs d(&main);
    struct Seen {
        QWidget *parent = nullptr;
        bool above = false;
    };
    const auto answerSeeing = [](Seen &seen, const std::function<void()> &inside = {}) {
        QTimer::singleShot(50, [&seen, inside] {
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            seen = {box->parentWidget(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
            if (inside) inside();
            static_cast<QDialog *>(box)->reject();
        });
    };

    Seen alone;
    answerSeeing(alone);
    d.info(QStringLiteral("Информация"), QStringLiteral("Без окна опроса"));
    EXPECT_EQ(alone.parent, &main);
    EXPECT_FALSE(alone.above);

    progress.show();
    Seen first, second, file;
    QWidget *firstBox = nullptr;
    answerSeeing(first, [&] {
        firstBox = QApplication::activeModalWidget();
        answerSeeing(second);
        d.warning(QStringLiteral("Предупреждение"), QStringLiteral("Поверх первого"));
    });
    d.warning(QStringLiteral("Отсутствие записи об этом устройстве"),
        QStringLiteral("Нет записи об устройстве с этим серийным номером!"));
    EXPECT_EQ(first.parent, &progress);
    EXPECT_TRUE(first.above);
    EXPECT_EQ(second.parent, firstBox);
    EXPECT_TRUE(second.above);

    answerSeeing(file);
    d.saveFileName(QStringLiteral("Сохранить"), QDir::tempPath(), QStringLiteral("Данные (*.arp)"));
    EXPECT_EQ(file.parent, &progress);
    EXPECT_TRUE(file.above);
}
}  // namespace
