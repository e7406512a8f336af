/*
 * Builds the COM-port settings dialog: combo boxes for port and speed, three groups of radio
 * buttons for parity, data bits and stop bits, and apply and cancel buttons. The controls are
 * public so that the serial-port controller can fill them from stored settings and read the user's
 * choice back. The dialog closes with result 1 on apply and 2 on cancel.
 */
#include "app/parameters.h"

#include "common/dialogs.h"
#include "frame/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Puts the buttons in a new titled box with a vertical layout. The layout reparents each button to
// the box, and Qt radio buttons exclude only their siblings, so each group's buttons exclude only
// one another.
QGroupBox *radioGroup(
    const QString &title, const char *name, const QList<QRadioButton *> &buttons, QWidget *parent)
{
    auto *g = named(new QGroupBox(title, parent), name);
    auto *l = new QVBoxLayout(g);
    for (QRadioButton *b : buttons) l->addWidget(b);
    return g;
}
}  // namespace

const QStringList &TForm2::speedItems()
{
    // Built once, on the first call; the reference stays valid for the life of the program.
    static const QStringList items = {
        "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return items;
}

void TForm2::selectItem(QComboBox *box, const QString &text)
{
    // findText gives -1 when no item matches, and index -1 leaves the box with nothing selected.
    // For example, a stored rate of 0 selects nothing, and the apply button then refuses it.
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
}

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Настройки COM-порта"));
    setDialogBorderWithoutIcons(this);

    PortNumberComboBox = named(new QComboBox, "PortNumberComboBox");
    // A single item that the controller's fill replaces with the listed ports.
    PortNumberComboBox->addItem(QStringLiteral("1"));
    PortNumberComboBox->setCurrentIndex(0);
    Speed = named(new QComboBox, "Speed");
    Speed->addItems(speedItems());
    // The starting choice; showing the stored settings reselects the speed.
    selectItem(Speed, QStringLiteral("115200"));

    // Created without a parent; radioGroup below gives each one its group box.
    P_Even = named(new QRadioButton(QStringLiteral("Чет")), "P_Even");
    P_Odd = named(new QRadioButton(QStringLiteral("Нечет")), "P_Odd");
    P_None = named(new QRadioButton(QStringLiteral("Нет")), "P_None");
    P_None->setChecked(true);
    Bits5 = named(new QRadioButton(QStringLiteral("5 bits")), "Bits5");
    Bits6 = named(new QRadioButton(QStringLiteral("6 bits")), "Bits6");
    Bits7 = named(new QRadioButton(QStringLiteral("7 bits")), "Bits7");
    Bits8 = named(new QRadioButton(QStringLiteral("8 bits")), "Bits8");
    Bits8->setChecked(true);
    Stop1 = named(new QRadioButton(QStringLiteral("1")), "Stop1");
    Stop15 = named(new QRadioButton(QStringLiteral("1.5")), "Stop15");
    Stop2 = named(new QRadioButton(QStringLiteral("2")), "Stop2");
    Stop1->setChecked(true);

    auto *panel = named(new QGroupBox(QStringLiteral("Параметры порта"), this), "PortPanel");
    auto *form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("Номер COM-порта")), PortNumberComboBox);
    form->addRow(new QLabel(QStringLiteral("Скорость COM-порта")), Speed);
    ParityGroup = radioGroup(QStringLiteral("Четность"), "ParityGroup", {P_Even, P_Odd, P_None}, panel);
    BitsGroup =
        radioGroup(QStringLiteral("Размерность данных"), "BitsGroup", {Bits5, Bits6, Bits7, Bits8}, panel);
    StopBitsGroup =
        radioGroup(QStringLiteral("Количество стоп-битов"), "StopBitsGroup", {Stop1, Stop15, Stop2}, panel);
    // The port always works with 8 data bits and one stop bit.
    BitsGroup->setEnabled(false);
    StopBitsGroup->setEnabled(false);
    auto *groups = new QHBoxLayout;
    groups->addWidget(ParityGroup);
    groups->addWidget(BitsGroup);
    groups->addWidget(StopBitsGroup);
    auto *pl = new QVBoxLayout(panel);
    pl->addLayout(form);
    pl->addLayout(groups);

    ParamsOKButton = named(new QPushButton(QStringLiteral("Применить")), "ParamsOKButton");
    ParamsCancelButton = named(new QPushButton(QStringLiteral("Отменить")), "ParamsCancelButton");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ParamsOKButton);
    buttons->addWidget(ParamsCancelButton);
    auto *main = new QVBoxLayout(this);
    main->addWidget(panel);
    main->addLayout(buttons);

    // Neither button becomes the default, so Enter in a combo box does not apply; keyPressEvent
    // decides what Enter does instead.
    for (QPushButton *b : {ParamsOKButton, ParamsCancelButton}) b->setAutoDefault(false);
    connect(ParamsOKButton, &QPushButton::clicked, this, &TForm2::ParamsOKButtonClick);
    connect(ParamsCancelButton, &QPushButton::clicked, this, &TForm2::ParamsCancelButtonClick);
}

void TForm2::ParamsOKButtonClick()
{
    bool ok = false;
    // With nothing selected the index is -1 and ok stays false. Every item of speedItems parses as
    // an integer, so this check fails only on an empty selection.
    if (Speed->currentIndex() >= 0) Speed->currentText().toInt(&ok);
    if (!ok) {
        dialogs().error(QStringLiteral("Ошибка ввода данных"),
            QStringLiteral("В качестве значения скорости СОМ-порта должно быть задано целое число!"));
        return;
    }
    // Result 1 tells the caller to read the controls back.
    done(1);
}

void TForm2::keyPressEvent(QKeyEvent *e)
{
    // When the helper leaves the key alone, QDialog's own handling runs, so Escape still reaches
    // reject and closes with result 2.
    if (!pressFocusedButtonOnEnter(this, e)) QDialog::keyPressEvent(e);
}
