/*
 * Builds the about dialog: the five text lines as centred labels in a vertical layout, named
 * Label1 to Label5 from top to bottom, and an OK button below them. lines() reads the label texts
 * back in that same order.
 */
#include "service/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TForm10::TForm10(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("О программе"));
    // With CustomizeWindowHint and only WindowTitleHint, the title bar stays but its buttons are
    // dropped.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    const QStringList texts = {
        QStringLiteral("ORB_KTZRPN - сервисная программа верхнего уровня"),
        QStringLiteral("Версия ") + kProgramVersionMajor + QLatin1Char('.') + kProgramVersionMinor +
            QLatin1Char('.'),
        QStringLiteral("для работы с устройствами КТЗ-РПН."),
        QStringLiteral("Все права на программу принадлежат её разработчикам."),
        QStringLiteral("Программа распространяется вместе с устройствами КТЗ-РПН."),
    };
    auto *l = new QVBoxLayout(this);
    int n = 1;
    for (const QString &t : texts) {
        auto *label = new QLabel(t, this);
        label->setObjectName(QStringLiteral("Label%1").arg(n++));
        label->setAlignment(Qt::AlignHCenter);
        // labels_ keeps the creation order, which is the order lines() returns.
        labels_ << label;
        l->addWidget(label);
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    // done(1) closes the dialog with modal result 1.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    l->addWidget(ok, 0, Qt::AlignHCenter);
}

QStringList TForm10::lines() const
{
    QStringList out;
    for (const QLabel *label : labels_) out << label->text();
    return out;
}
