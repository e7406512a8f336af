/*
 * Builds the access-code dialog and keeps its field to an integer 0..65535. Each edit is checked
 * as it is typed, and bad text empties the field and shows an error. Apply and Enter close the
 * dialog with ApplyResult unless the field is empty. Cancel and Escape close it with QuitResult.
 * Reading and clearing the field is left to the caller.
 */
#include "service/password_dialog.h"

#include "common/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Ошибка ввода пароля");
const QString kNotInteger = QStringLiteral("В качестве пароля должно вводиться целое число!");
const QString kOutOfRange = QStringLiteral("Пароль - целое число, в диапазоне от 0 до 65535!");
}  // namespace

TForm9::TForm9(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Проверка пароля"));
    // With CustomizeWindowHint and only WindowTitleHint, the title bar has no close button, which
    // leaves the two buttons and Escape as the ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *label = new QLabel(QStringLiteral("Введите пароль"), this);
    label->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    OKButton = new QPushButton(QStringLiteral("Применить"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    QuitButton = new QPushButton(QStringLiteral("Отменить"), this);
    QuitButton->setObjectName(QStringLiteral("QuitButton"));
    // Enter is handled by the field itself; no default button answers it a second time.
    OKButton->setAutoDefault(false);
    QuitButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(QuitButton);
    auto *l = new QVBoxLayout(this);
    l->addWidget(label);
    l->addWidget(Edit1);
    l->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &TForm9::OKButtonClick);
    connect(QuitButton, &QPushButton::clicked, this, &TForm9::QuitButtonClick);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm9::OKButtonClick);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm9::Edit1Change);
}

void TForm9::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Focus returns to the field each time the dialog is shown, after the base class has handled
    // the event.
    Edit1->setFocus();
}

void TForm9::OKButtonClick()
{
    if (Edit1->text().isEmpty()) {
        dialogs().error(kCaption, kNotInteger);
        Edit1->setFocus();
        return;
    }
    done(ApplyResult);
}

void TForm9::QuitButtonClick()
{
    done(QuitResult);
}

void TForm9::reject()
{
    QuitButtonClick();
}

void TForm9::Edit1Change(const QString &text)
{
    // An empty field is allowed while typing; OKButtonClick refuses it on apply.
    if (text.isEmpty()) return;
    bool ok = false;
    // Parsed as 64-bit, so "70000" and "-1" get the out-of-range message while "12a" gets the
    // not-an-integer one.
    const qlonglong v = text.toLongLong(&ok, 10);
    if (ok && v >= 0 && v <= 65535) return;
    // Emptied before the box, so nothing of what was typed stays in the field.
    Edit1->clear();
    dialogs().error(kCaption, ok ? kOutOfRange : kNotInteger);
}
