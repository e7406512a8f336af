/*
 * Builds the download offer: a read-only memo coloured like the buttons, with two buttons below
 * it. Enter and Escape are caught on the dialog and on every child, so they always act as the two
 * buttons. The texts are rebuilt from JournalKind and the two counts each time the dialog is
 * shown, so the caller must set those fields before showing it. The dialog ends with 1 or 2.
 */
#include "journals/journal_load_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form5"));
    // Title hint without the other hints: the title bar shows no close or system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setBackgroundRole(QPalette::Button);
    QPalette p = Memo1->palette();
    // The text area's base colour is set to the button colour, so the memo reads like a label.
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    Memo1->setPalette(p);
    ButtonOK = new QPushButton(QStringLiteral("Загрузить"));
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonCancel = new QPushButton(QStringLiteral("Отменить"));
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Enter means "Загрузить" on every control, so no button is a default one.
    for (QPushButton *b : {ButtonOK, ButtonCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addStretch(1);
    auto *l = new QVBoxLayout(this);
    l->addWidget(Memo1, 1);
    l->addLayout(buttons);
    resize(454, 136);
    connect(ButtonOK, &QPushButton::clicked, this, &TForm5::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TForm5::ButtonCancelClick);
    // Key presses go to the focused child first, so the filter sits on the memo and on both
    // buttons. Without it the focused widget would handle Enter or Escape itself.
    for (QObject *o : {static_cast<QObject *>(Memo1), static_cast<QObject *>(ButtonOK),
             static_cast<QObject *>(ButtonCancel)})
        o->installEventFilter(this);
}

void TForm5::Form5InfoShow()
{
    QString word;
    int onDevice = RecordsOnDevice, onTab = RecordsOnTab;
    switch (JournalKind) {
    case 1:
        word = QStringLiteral("измерений");
        break;
    case 2:
        word = QStringLiteral("событий");
        break;
    case 3:
        word = QStringLiteral("переключений");
        break;
    default:
        // An unknown kind leaves the word empty and shows both counts as -1.
        onDevice = onTab = -1;
        break;
    }
    setWindowTitle(QStringLiteral("Выполнить загрузку журнала ") + word + QLatin1Char('?'));
    Memo1->clear();
    Memo1->setPlainText(QStringLiteral("Число записей в журнале ") + word +
        QStringLiteral(" устройства равно ") + QString::number(onDevice) +
        QStringLiteral("; число записей на вкладке ") + QStringLiteral("журнала в программе равно ") +
        QString::number(onTab) +
        QStringLiteral(
            ". Для загрузки недостающих записей нажмите кнопку \"Загрузить\" или клавишу \"Enter\", ") +
        QStringLiteral(
            "для отмены загрузки недостающих записей нажмите кнопку \"Отменить\" или клавишу \"Escape\"."));
}

void TForm5::showEvent(QShowEvent *e)
{
    Form5InfoShow();
    QDialog::showEvent(e);
    if (parentWidget()) {
        const QRect on = parentWidget()->frameGeometry();
        // The dialog is centred over the parent's frame after the base show, when its own size is
        // known.
        move(on.center() - rect().center());
    }
    ButtonOK->setFocus();
}

bool TForm5::handleKey(int key)
{
    // Both the main Return key and the keypad Enter start the download.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ButtonOKClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        ButtonCancelClick();
        return true;
    }
    return false;
}

bool TForm5::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(e)->key())) return true;
    return QDialog::eventFilter(watched, e);
}

void TForm5::keyPressEvent(QKeyEvent *e)
{
    if (!handleKey(e->key())) QDialog::keyPressEvent(e);
}
