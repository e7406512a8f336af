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
