#include "common/launcher_identity.h"

#include <QApplication>
#include <QIcon>
#include <QString>

void identifyWithLauncher(const QString &desktopName)
{
    QGuiApplication::setDesktopFileName(desktopName);
    // The built-in copy serves a program run from its build folder or a portable copy.
    QApplication::setWindowIcon(
        QIcon::fromTheme(desktopName, QIcon(QStringLiteral(":/icons/%1.svg").arg(desktopName))));
}
