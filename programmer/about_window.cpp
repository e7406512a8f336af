/*
 * Builds the fixed-size "О программе" dialog: three bold, centred labels and an "ОК" button that
 * accepts the dialog, stacked in one vertical layout.
 */
#include "programmer/about_window.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutWindow::AboutWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("О программе"));
    auto *layout = new QVBoxLayout(this);
    // Numbers the labels' object names in the order of the strings, so they are Label1, Label2 and
    // Label3.
    int n = 1;
    for (const char *line :
        {"Burnix - программатор для обновления ", "прошивки и конфигурации", "Версия 1.0."}) {
        auto *label = new QLabel(QString::fromUtf8(line), this);
        label->setObjectName(QStringLiteral("Label%1").arg(n++));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // SetFixedSize keeps the dialog at its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
