// The three windows as they are: the access-code field's checks, the service window's
// buttons and coefficient edits, the about box.
#include "common/scripted_dialogs.h"
#include "config/number_text.h"
#include "service/about_box.h"
#include "service/password_dialog.h"
#include "service/service_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// The caption and the two texts the field's checks can raise. A case's message picks between the
// two texts: "range" expects kOutOfRange, and any other non-null message expects kNotInteger.
const QString kCaption = QStringLiteral("Ошибка ввода пароля");
const QString kNotInteger = QStringLiteral("В качестве пароля должно вводиться целое число!");
const QString kOutOfRange = QStringLiteral("Пароль - целое число, в диапазоне от 0 до 65535!");

TEST(PasswordWindow, FieldTakesOnlyIntegersUpTo65535)
{
    // Each case is typed key by key into an emptied field. The test then checks what text stays in
    // the field and whether exactly one box with the expected text appeared.
    struct Case {
        const char *typed;
        const char *left;     // the field afterwards
        const char *message;  // the box, or none
    };
    const Case cases[] = {
        {"462", "462", nullptr},
        {"65535", "65535", nullptr},
        {"0", "0", nullptr},
        {"65536", "", "range"},
        {"99999", "", "range"},
        {"-", "", "integer"},
        {"-5", "5", "integer"},  // "-" alone is no integer: emptied, then "5"
        {"12a", "", "integer"},
        {"x", "", "integer"},
    };
    TForm9 w;
    // The window is shown, so focus, key clicks and visibility behave as on screen, but it is
    // never drawn on a display.
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    for (const Case &c : cases) {
        // A new recorder for each case, so dlg.shown holds only the boxes raised by this case's
        // keys.
        ScopedScriptedDialogs dlg;
        // Without clearing, one case's text would run into the next; for example "462" followed by
        // "65535" would be typed as "46265535".
        w.Edit1->clear();
        QTest::keyClicks(w.Edit1, QString::fromLatin1(c.typed));
        if (!c.message) {
            EXPECT_TRUE(dlg.shown.isEmpty()) << c.typed;
            EXPECT_EQ(w.Edit1->text(), QString::fromLatin1(c.left));
            continue;
        }
        // A fatal check inside the loop ends the whole test, not just this case. It also keeps
        // shown[0] from being read out of an empty list.
        ASSERT_EQ(dlg.shown.size(), 1) << c.typed;
        EXPECT_EQ(dlg.shown[0].caption, kCaption);
        EXPECT_EQ(
            dlg.shown[0].text, QLatin1String(c.message) == QLatin1String("range") ? kOutOfRange : kNotInteger)
            << c.typed;
        EXPECT_EQ(w.Edit1->text(), QString::fromLatin1(c.left)) << c.typed;
    }
    EXPECT_EQ(w.Edit1->echoMode(), QLineEdit::Password);
}

TEST(PasswordWindow, ApplyQuitEnterAndEscape)
{
    ScopedScriptedDialogs dlg;
    TForm9 w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    EXPECT_EQ(w.objectName(), QStringLiteral("Form9"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Проверка пароля"));
    // With no close button, the window can be left only through its buttons, Return or Escape.
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);

    // Empty field: the box, and the window stays open.
    w.show();
    // The button is looked up by object name, so its name is checked too. An empty field gets the
    // not-an-integer box, and the result stays 0 because nothing closed the window.
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("OKButton")), Qt::LeftButton);
    EXPECT_TRUE(dlg.wasShown(kCaption, kNotInteger));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.result(), 0);

    QTest::keyClicks(w.Edit1, QStringLiteral("462"));
    QTest::mouseClick(w.OKButton, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), TForm9::ApplyResult);

    w.show();
    QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("QuitButton")), Qt::LeftButton);
    EXPECT_EQ(w.result(), TForm9::QuitResult);

    w.show();
    w.Edit1->setText(QStringLiteral("17"));
    // Return in the field does the same as the OK button: with a valid number, the window closes
    // with ApplyResult.
    QTest::keyClick(w.Edit1, Qt::Key_Return);
    EXPECT_EQ(w.result(), TForm9::ApplyResult);

    w.show();
    // Escape is sent to the window itself, not to the field, and ends it the same way as the Quit
    // button.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), TForm9::QuitResult);
}

TEST(ServiceWindow, EachButtonRecordsItsCodeAndClosesWithResult6)
{
    const QList<int> expected = {
        10, 11, 1, 2, 3, 25, 20, 21, 22, 26, 23, 24, 30, 31, 32, 35, 36, 33, 34, 40, 41};
    TForm14 w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    EXPECT_EQ(w.objectName(), QStringLiteral("Form14"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Сервисные функции КТЗ-РПН"));
    QList<int> codes;
    // buttons() gives the order in which the codes are gathered. The codes are compared as one
    // list at the end, so both the order and the count (21) must match.
    for (const ServiceButton &b : TForm14::buttons()) {
        // A new spy for each button, so chosen counts only this one click.
        QSignalSpy chosen(&w, &TForm14::actionChosen);
        // Shown again on every pass, because the previous click hid the window.
        w.show();
        auto *button = w.findChild<QPushButton *>(QString::fromLatin1(b.objectName));
        ASSERT_NE(button, nullptr) << b.objectName;
        // Captions are UTF-8 text; object names are plain Latin-1.
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(chosen.size(), 1);
        codes << chosen[0][0].toInt();
        EXPECT_EQ(w.result(), TForm14::ActionResult);
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(codes, expected);
    w.show();
    auto *close = w.findChild<QPushButton *>(QStringLiteral("ServiceCloseButton"));
    EXPECT_EQ(close->text(), QStringLiteral("Закрыть окно сервисных функций"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(w.result(), TForm14::CloseResult);
}

TEST(ServiceWindow, CoefficientsRoundedToThreeDecimals)
{
    TForm14 w;
    PhaseCoefficients c;
    c.CoefA[0] = 1.23456f;
    c.CoefA[1] = -0.0005f;
    c.CoefA[2] = 2.0f;
    c.CoefB[0] = 0.9996f;
    c.CoefB[1] = 10.1f;
    c.CoefB[2] = 0;
    w.showCoefficients(c);
    // The decimal point comes from the editor locale, so the expected texts match on any locale.
    // Examples of the rounding: 1.23456 becomes 1.235, and -0.0005f becomes -0.001. 0.9996 rounds
    // to 1.000 and is shown as "1", with the trailing zeros dropped.
    const QChar point = editorLocale().decimalPoint().at(0);
    const QString texts[2][3] = {{QStringLiteral("1") + point + QStringLiteral("235"),
                                     QStringLiteral("-0") + point + QStringLiteral("001"), "2"},
        {"1", QStringLiteral("10") + point + QStringLiteral("1"), "0"}};
    const char *names[2][3] = {{"CoefAPhaseAEdit", "CoefAPhaseBEdit", "CoefAPhaseCEdit"},
        {"CoefBPhaseAEdit", "CoefBPhaseBEdit", "CoefBPhaseCEdit"}};
    for (int ab = 0; ab < 2; ++ab)
        for (int ph = 0; ph < 3; ++ph) {
            auto *edit = w.findChild<QLineEdit *>(QString::fromLatin1(names[ab][ph]));
            ASSERT_NE(edit, nullptr);
            EXPECT_TRUE(edit->isReadOnly());
            EXPECT_EQ(edit->text(), texts[ab][ph]) << names[ab][ph];
        }
}

TEST(AboutBox, LinesVersionAndOk)
{
    TForm10 w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    EXPECT_EQ(w.objectName(), QStringLiteral("Form10"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("О программе"));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("ORB_KTZRPN - сервисная программа верхнего уровня"));
    EXPECT_EQ(lines[1], QStringLiteral("Версия 4.1.04."));
    EXPECT_EQ(lines[2], QStringLiteral("для работы с устройствами КТЗ-РПН."));
    EXPECT_FALSE(lines[3].isEmpty());
    EXPECT_FALSE(lines[4].isEmpty());
    // Every label in the box must be centred horizontally, whatever its other alignment flags are.
    for (const QLabel *l : w.findChildren<QLabel *>()) EXPECT_TRUE(l->alignment() & Qt::AlignHCenter);
    w.show();
    auto *ok = w.findChild<QPushButton *>(QStringLiteral("OKButton"));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(w.result(), 1);
}
}  // namespace
