// The program's Dialogs: real message boxes with Russian standard buttons.
#include "common/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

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
}  // namespace
