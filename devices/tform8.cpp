/*
 * Builds the survey progress window as one vertical layout of four centred labels, a 0..100 bar
 * and the cancel button, whose click only forwards to onCancel. The setters replace texts and
 * re-run the layout, and showCentred sizes the window before placing it.
 */
#include "devices/tform8.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel *centredLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignHCenter);
    return l;
}
}  // namespace

// No Qt parent owns the window; centreOn_ serves only to place it.
TForm8::TForm8(QWidget *centreOn) : QDialog(nullptr), centreOn_(centreOn)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Определение подключенных устройств"));
    // A dialog border without border icons, always on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);

    Label1 = centredLabel("Label1", this);
    Label2 = centredLabel("Label2", this);
    Label3 = centredLabel("Label3", this);
    Label4 = centredLabel("Label4", this);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    CancelDevicesRequestButton = new QPushButton(QStringLiteral("Прервать опрос"), this);
    CancelDevicesRequestButton->setObjectName(QStringLiteral("CancelDevicesRequestButton"));
    connect(
        CancelDevicesRequestButton, &QPushButton::clicked, this, &TForm8::CancelDevicesRequestButtonClick);

    auto *layout = new QVBoxLayout(this);
    // The casts give the initializer list one element type, QWidget *.
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
             static_cast<QWidget *>(Label3), static_cast<QWidget *>(Label4)})
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addWidget(ProgressBar1);
    layout->addWidget(CancelDevicesRequestButton, 0, Qt::AlignHCenter);
    setMinimumWidth(460);
}

void TForm8::CancelDevicesRequestButtonClick()
{
    // With no handler assigned, the click does nothing.
    if (onCancel) onCancel();
}

void TForm8::setLabels(const QString &l1, const QString &l2, const QString &l3, const QString &l4)
{
    Label1->setText(l1);
    Label2->setText(l2);
    Label3->setText(l3);
    Label4->setText(l4);
    recentre();
}

void TForm8::setLabel3(const QString &text)
{
    Label3->setText(text);
    recentre();
}

void TForm8::setLabel4(const QString &text)
{
    Label4->setText(text);
    recentre();
}

void TForm8::setProgress(int percent)
{
    // A value outside the 0..100 range set in the constructor leaves the bar unchanged.
    ProgressBar1->setValue(percent);
}

void TForm8::recentre()
{
    // The layout centres each label; a longer text may need a wider window.
    if (layout()) layout()->activate();
}

void TForm8::showCentred()
{
    // Sizing first makes width() and height() final before the move: a 460x200 window over a frame
    // centred at (800, 450) moves to (570, 350).
    adjustSize();
    if (centreOn_) {
        const QRect r = centreOn_->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}
