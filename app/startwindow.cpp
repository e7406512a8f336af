/*
 * Builds the modal start window in code. Two large buttons choose connected devices or a saved
 * data file and a third exits; each closes the dialog through done() with its Result code. Between
 * them, a group holds the Ethernet and RS-485 radios. Each radio sits beside a button that runs
 * the matching settings dialog through a callback set by the owner, then checks that radio.
 */
#include "app/startwindow.h"

#include "frame/widgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// A tall button whose caption runs over several lines.
QPushButton *multiLineButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = named(new QPushButton(text, parent), name);
    // The 170×80 minimum keeps the three-line captions from being squeezed.
    b->setMinimumSize(170, 80);
    return b;
}
}  // namespace

TForm4::TForm4(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("ORB_KTZRPN. Выбор режима работы программы"));
    setDialogBorderWithoutIcons(this);
    setModal(true);

    DeviceRequestModeButton = multiLineButton(
        QStringLiteral("Работа с\nподключенными\nустройствами"), "DeviceRequestModeButton", this);
    RequestParamsGroup = named(new QGroupBox(QStringLiteral("Параметры опроса"), this), "RequestParamsGroup");
    // The radios and the two small buttons get no parent here. The layouts installed on
    // RequestParamsGroup make the group their parent once they are added.
    EthernetRequestModeRadioButton =
        named(new QRadioButton(QStringLiteral("Опрашивать Ethernet")), "EthernetRequestModeRadioButton");
    ModbusRequestModeRadioButton =
        named(new QRadioButton(QStringLiteral("Опрашивать RS-485")), "ModbusRequestModeRadioButton");
    SetEthernetParamsButton =
        named(new QPushButton(QStringLiteral("Настройки Ethernet")), "SetEthernetParamsButton");
    SetModbusParamsButton =
        named(new QPushButton(QStringLiteral("Настройки COM-порта")), "SetModbusParamsButton");
    FileWorkModeButton = multiLineButton(
        QStringLiteral("Просмотр\nранее сохраненных\nданных из файла"), "FileWorkModeButton", this);
    ProgramExitButton =
        named(new QPushButton(QStringLiteral("Выход из программы"), this), "ProgramExitButton");

    auto *g = new QVBoxLayout(RequestParamsGroup);
    auto *eth = new QHBoxLayout;
    eth->addWidget(EthernetRequestModeRadioButton);
    eth->addWidget(SetEthernetParamsButton);
    auto *rs = new QHBoxLayout;
    rs->addWidget(ModbusRequestModeRadioButton);
    rs->addWidget(SetModbusParamsButton);
    g->addLayout(eth);
    g->addLayout(rs);

    auto *devices = new QHBoxLayout;
    devices->addWidget(DeviceRequestModeButton);
    // Stretch factor 1 gives the group the spare width of the row.
    devices->addWidget(RequestParamsGroup, 1);
    auto *file = new QHBoxLayout;
    file->addWidget(FileWorkModeButton);
    // The stretch keeps the file button at the left of its row.
    file->addStretch(1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(devices);
    main->addLayout(file);
    main->addWidget(ProgramExitButton);

    connect(DeviceRequestModeButton, &QPushButton::clicked, this, &TForm4::DeviceRequestModeButtonClick);
    connect(FileWorkModeButton, &QPushButton::clicked, this, &TForm4::FileWorkModeButtonClick);
    connect(ProgramExitButton, &QPushButton::clicked, this, &TForm4::ProgramExitButtonClick);
    connect(SetEthernetParamsButton, &QPushButton::clicked, this, &TForm4::SetEthernetParamsButtonClick);
    connect(SetModbusParamsButton, &QPushButton::clicked, this, &TForm4::SetModbusParamsButtonClick);
}

void TForm4::presetInterface(int type)
{
    // A value of 2, the database interface, falls to the last branch.
    if (type == 0) {
        EthernetRequestModeRadioButton->setChecked(true);
    } else if (type == 1) {
        ModbusRequestModeRadioButton->setChecked(true);
    } else {
        uncheckRadio(EthernetRequestModeRadioButton);
        uncheckRadio(ModbusRequestModeRadioButton);
    }
}

void TForm4::SetEthernetParamsButtonClick()
{
    // The callback is optional. The radio is checked whatever the dialog's result, so opening the
    // settings also picks Ethernet.
    if (runEthernetSettings) runEthernetSettings();
    EthernetRequestModeRadioButton->setChecked(true);
}

void TForm4::SetModbusParamsButtonClick()
{
    if (runComPortSettings) runComPortSettings();
    // Likewise, opening the COM port settings picks RS-485.
    ModbusRequestModeRadioButton->setChecked(true);
}
