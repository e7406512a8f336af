/*
 * Builds TForm7's widgets in one centred column and keeps the bar and the elapsed label hidden
 * until they are given values. finish() returns the window to the initial-poll state for its next
 * user, and reject() turns Escape and the close button into cancelRequested instead of closing.
 */
#include "journals/request_progress_window.h"

#include "frame/widgets.h"
#include "schema/journal_schema.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

const char *const TForm7::kInitialPollCaption = "Выполнение начального опроса для выбранного устройства";

TForm7::TForm7(QWidget *centreOn) : QDialog(nullptr), centreOn_(centreOn)
{
    setObjectName(QStringLiteral("Form7"));
    // Customizing with only the title hint asks for a title bar without the system buttons;
    // stays-on-top keeps the window in front of the disabled main window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromUtf8(kInitialPollCaption));
    setModal(false);
    Label1 = named(new QLabel, "Label1");
    Label2 = named(new QLabel(QStringLiteral(" Пожалуйста, подождите.")), "Label2");
    Label3 = named(new QLabel, "Label3");
    ElapsedLabel = named(new QLabel, "ElapsedLabel");
    ElapsedLabel->hide();
    ProgressBar = named(new QProgressBar, "ProgressBar");
    ProgressBar->setMinimumWidth(360);
    ProgressBar->hide();
    CancelRequestButton = named(new QPushButton(QStringLiteral("Завершить опрос")), "CancelRequestButton");
    // Without auto-default, pressing Enter does not trigger the cancel button.
    CancelRequestButton->setAutoDefault(false);
    // Every text is centred on the window, whatever its length.
    auto *l = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Label2),
             static_cast<QWidget *>(Label3), static_cast<QWidget *>(ProgressBar),
             static_cast<QWidget *>(ElapsedLabel), static_cast<QWidget *>(CancelRequestButton)})
        l->addWidget(w, 0, Qt::AlignHCenter);
    setMinimumWidth(480);
    connect(CancelRequestButton, &QPushButton::clicked, this, &TForm7::cancelRequested);
}

void TForm7::setCaption(const QString &text)
{
    setWindowTitle(text);
}

void TForm7::setLabel1(const QString &text)
{
    Label1->setText(text);
}

void TForm7::setLabel3(const QString &text)
{
    Label3->setText(text);
}

void TForm7::setBar(int done, int total)
{
    // For example, setBar(7, 0) hides the bar; setBar(12, 10) shows it full, because qBound clamps
    // 12 to 10.
    if (total <= 0) {
        ProgressBar->hide();
        return;
    }
    ProgressBar->setRange(0, total);
    ProgressBar->setValue(qBound(0, done, total));
    ProgressBar->show();
}

void TForm7::setElapsed(qint64 seconds)
{
    // The label is shown or hidden by the sign of the time, so finish's -1 hides it.
    ElapsedLabel->setVisible(seconds >= 0);
    if (seconds >= 0) ElapsedLabel->setText(elapsedText(seconds));
}

void TForm7::showCentred()
{
    // adjustSize comes first, so rect() has the final size when the window's centre is moved onto
    // the target's frame centre.
    adjustSize();
    if (centreOn_) {
        const QRect on = centreOn_->frameGeometry();
        move(on.center() - rect().center());
    }
    show();
    // raise is called after show, so a window that was already shown also comes to the front.
    raise();
}

void TForm7::finish()
{
    hide();
    setWindowTitle(QString::fromUtf8(kInitialPollCaption));
    setBar(0, 0);
    setElapsed(-1);
}

void TForm7::reject()
{
    // Escape and the close button cancel the work; the window stays until the work ends.
    emit cancelRequested();
}
