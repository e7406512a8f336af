/*
 * Builds the Ethernet settings dialog: three editable address bytes, a read-only fourth byte, the
 * TCP port and the skip list, laid out as a dotted address row. OK checks the three bytes and the
 * port as integers within their SettingsRange limits, stops at the first failure with its message,
 * and otherwise closes with result 1. Cancel and Escape close with 2. Enter pressed in one of the
 * five editable boxes, or on the dialog itself, runs the same OK check through FormKeyDown.
 */
#include "app/ethernet_parameters.h"

#include "app/field_check.h"
#include "frame/app_settings.h"
#include "frame/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A narrow, centred box with the given object name, which CheckForTypeAndDiap later uses to find
// it.
QLineEdit *byteBox(const char *name, const QString &text)
{
    auto *e = named(new QLineEdit(text), name);
    e->setMaximumWidth(48);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

// The separator is painted black whatever the style's palette says.
QLabel *dot()
{
    auto *l = new QLabel(QStringLiteral("•"));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    return l;
}
}  // namespace

TForm11::TForm11(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Настройки Ethernet"));
    setDialogBorderWithoutIcons(this);

    EditMaskByte0 = byteBox("EditMaskByte0", QStringLiteral("172"));
    EditMaskByte1 = byteBox("EditMaskByte1", QStringLiteral("16"));
    EditMaskByte2 = byteBox("EditMaskByte2", QStringLiteral("31"));
    // "xxx" marks the byte that is not entered. The box is read-only and painted in the button
    // colour, and it is not among the boxes that get the Enter filter.
    EditMaskByte3 = byteBox("EditMaskByte3", QStringLiteral("xxx"));
    EditMaskByte3->setReadOnly(true);
    EditMaskByte3->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    QPalette face = EditMaskByte3->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    EditMaskByte3->setPalette(face);
    EditEthernetPort = named(new QLineEdit(QStringLiteral("512")), "EditEthernetPort");
    EditEthernetPort->setMaximumWidth(80);
    EditBadAddresses = named(new QLineEdit(QStringLiteral(";4;10;30;32;42;62;")), "EditBadAddresses");
    ButtonOK = named(new QPushButton(QStringLiteral("Применить")), "ButtonOK");
    ButtonCancel = named(new QPushButton(QStringLiteral("Отменить")), "ButtonCancel");

    auto *address = new QHBoxLayout;
    address->addWidget(new QLabel(QStringLiteral("IP-адрес")));
    address->addWidget(EditMaskByte0);
    address->addWidget(dot());
    address->addWidget(EditMaskByte1);
    address->addWidget(dot());
    address->addWidget(EditMaskByte2);
    address->addWidget(dot());
    address->addWidget(EditMaskByte3);
    address->addStretch(1);
    auto *port = new QHBoxLayout;
    port->addWidget(new QLabel(QStringLiteral("Номер порта")));
    port->addWidget(EditEthernetPort);
    port->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(address);
    main->addLayout(port);
    main->addWidget(new QLabel(QStringLiteral("Пропускаемые адреса")));
    main->addWidget(EditBadAddresses);
    main->addLayout(buttons);

    // The filter on each editable box sees key presses before the line edit does, so Enter runs
    // the OK check from inside any of them.
    for (QLineEdit *e : {EditMaskByte0, EditMaskByte1, EditMaskByte2, EditEthernetPort, EditBadAddresses})
        e->installEventFilter(this);
    connect(ButtonOK, &QPushButton::clicked, this, &TForm11::ButtonOKClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TForm11::ButtonCancelClick);
}

// The bounds come in the order upper, lower, the reverse of checkIntegerField. A name that matches
// no box gives empty text, which fails as "not an integer" and shows that message.
bool TForm11::CheckForTypeAndDiap(const char *controlName, const QString &description, int upper, int lower)
{
    auto *box = findChild<QLineEdit *>(QString::fromLatin1(controlName));
    return checkIntegerField(box ? box->text() : QString(), description, lower, upper);
}

// The && chain stops at the first failing field, so only one message appears. done(1) runs only
// when all four pass; otherwise the dialog stays open for correction.
void TForm11::ButtonOKClick()
{
    using namespace SettingsRange;
    // The skip list is taken as typed.
    if (CheckForTypeAndDiap("EditMaskByte0", QStringLiteral("1-го байта маски подсети"), kMaxMaskByte, 0) &&
        CheckForTypeAndDiap("EditMaskByte1", QStringLiteral("2-го байта маски подсети"), kMaxMaskByte, 0) &&
        CheckForTypeAndDiap("EditMaskByte2", QStringLiteral("3-го байта маски подсети"), kMaxMaskByte, 0) &&
        CheckForTypeAndDiap("EditEthernetPort", QStringLiteral("номера порта"), kMaxPort, 0))
        done(1);
}

bool TForm11::FormKeyDown(QKeyEvent *e)
{
    // Both the main Return key and the keypad Enter count. Any other key returns false and falls
    // through to default handling, which is how Escape still reaches reject.
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    ButtonOKClick();
    return true;
}

void TForm11::keyPressEvent(QKeyEvent *e)
{
    // Covers Enter pressed while focus is on the dialog or a button rather than on a filtered box.
    if (!FormKeyDown(e)) QDialog::keyPressEvent(e);
}

bool TForm11::eventFilter(QObject *watched, QEvent *e)
{
    // The five editable boxes: Enter is OK there before anything else sees it.
    if (e->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(e))) return true;
    // Events the filter does not take go on to the watched box unchanged.
    return QDialog::eventFilter(watched, e);
}
