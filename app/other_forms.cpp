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

TForm8::TForm8(QWidget *) : QDialog(nullptr)
{
    setUp(this, "Form8", QStringLiteral("Определение подключенных устройств"));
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
TForm14::TForm14(QWidget *parent) : QDialog(parent)
{
    setUp(this, "Form14", QStringLiteral("Сервисные функции КТЗ-РПН"));
}
