#include "programmer/device_search.h"

int matchDevice(const QVector<HidDeviceInfo> &devices, const QStringList &names)
{
    int found = -1;
    for (int i = 0; i < devices.size(); ++i)
        for (const QString &name : names)
            if (!name.isEmpty() && devices.at(i).product.startsWith(name)) found = i;
    return found;
}

QString noDeviceMessage(const QStringList &names)
{
    QStringList listed;
    for (const QString &name : names)
        if (name != QLatin1String("DeviceName")) listed << name;
    QString text = QStringLiteral("Не найдено подключенных модулей ");
    if (!listed.isEmpty()) text += listed.join(QStringLiteral(", ")) + QLatin1Char(' ');
    return text + QLatin1Char('!');
}
