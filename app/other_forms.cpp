/*
 * Builds the small program dialogs. Each gets an object name, a caption and a border without
 * icons. Only TForm3 gets a widget, the continuous-repeat checkbox.
 */
#include "app/other_forms.h"

#include "app/form_helpers.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {
void setUp(QDialog *d, const char *objectName, const QString &caption)
{
    d->setObjectName(QString::fromLatin1(objectName));
    d->setWindowTitle(caption);
    SetDialogBorderWithoutIcons(d);
}
}  // namespace

TForm3::TForm3(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form3", QStringLiteral("Параметры программы"));
    ProgContinuousRepeat = Named(new QCheckBox(QStringLiteral("Вести опрос"), this), "ProgContinuousRepeat");
    auto *l = new QVBoxLayout(this);
    l->addWidget(ProgContinuousRepeat);
}

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form5", QString());
}

// The parent is ignored, so this window is top-level and stays on top. FormCloseQuery hides it at
// close.
TForm7::TForm7(QWidget *) : QDialog(nullptr)
{
    setUp(this, "Form7", QStringLiteral("Выполнение начального опроса для выбранного устройства"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

TForm9::TForm9(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form9", QStringLiteral("Проверка пароля"));
}
TForm10::TForm10(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form10", QStringLiteral("О программе"));
}
TForm11::TForm11(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form11", QStringLiteral("Настройки Ethernet"));
}
TForm12::TForm12(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form12", QStringLiteral("Данные самодиагностики КТЗ-РПН"));
}
TForm13::TForm13(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form13", QStringLiteral("Данные сигнализации для устройства КТЗ-РПН"));
}
TForm14::TForm14(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form14", QStringLiteral("Сервисные функции КТЗ-РПН"));
}
