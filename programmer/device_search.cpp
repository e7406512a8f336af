/*
 * Picks programmers among the enumerated HID devices by product-name prefix, and words the message
 * and hint given when none is found. matchingDevices keeps enumeration order, and matchDevice
 * takes the last match, which is the device used by default.
 */
#include "programmer/device_search.h"

QVector<int> matchingDevices(const QVector<HidDeviceInfo> &devices, const QStringList &names)
{
    QVector<int> found;
    for (int i = 0; i < devices.size(); ++i)
        for (const QString &name : names)
            if (!name.isEmpty() && devices.at(i).product.startsWith(name)) {
                found << i;
                break;
            }
    return found;
}

int matchDevice(const QVector<HidDeviceInfo> &devices, const QStringList &names)
{
    const QVector<int> found = matchingDevices(devices, names);
    // With matches at indexes 1 and 3 this returns 3.
    return found.isEmpty() ? -1 : found.last();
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

QString noDeviceHint()
{
    // The rule is named where the package puts it (BURNIX_UDEV_RULES_DIR, from the build).
    return QStringLiteral(
        "Проверьте, что программатор подключен и что имя продукта устройства начинается с одного "
        "из имён DeviceName .. DeviceName9 в parameters.ini. Доступ к устройству дает правило udev "
        "%1/99-burnix-programmer.rules, которое ставит пакет burnix (его шаблон ATTRS{product} — "
        "имя продукта DeviceName; для другого имени нужна копия правила со своим шаблоном, см. "
        "README). После установки или изменения правила выполните sudo udevadm control "
        "--reload-rules и sudo udevadm trigger, затем переподключите программатор.")
        .arg(QStringLiteral(BURNIX_UDEV_RULES_DIR));
}
