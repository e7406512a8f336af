/*
 * Checks the text fields of a manual Modbus register command in a fixed order and returns the
 * message for the first field that fails, or an empty text when all pass. Each number is trimmed
 * and read as a decimal integer. The register values are checked only for function 16.
 */
#include "app/manual_command_input.h"

#include <QStringList>

namespace {
// "" when `text` is an integer within lo..hi, else the message naming the field.
QString checkInt(const QString &text, const QString &what, int lo, int hi, int *value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    if (!ok) return QStringLiteral("В качестве ") + what + QStringLiteral(" должно быть задано целое число!");
    if (*value < lo || *value > hi)
        return QStringLiteral("Значением ") + what +
            QStringLiteral(" должно быть целое число в диапазоне от ") + QString::number(lo) +
            QStringLiteral(" до ") + QString::number(hi) + QStringLiteral("!");
    return QString();
}
}  // namespace

QString manualCommandInputError(const QString &unit, const QString &function, const QString &start,
    const QString &count, const QString &values)
{
    int u = 0, f = 0, s = 0, n = 0;
    QString e = checkInt(unit, QStringLiteral("адреса устройства"), 0, 255, &u);
    if (!e.isEmpty()) return e;
    bool ok = false;
    f = function.trimmed().toInt(&ok);
    if (!ok || (f != 3 && f != 16))
        return QStringLiteral(
            "Номером команды Modbus должно быть число 3 (чтение регистров) или 16 (запись регистров)!");
    e = checkInt(start, QStringLiteral("номера начального регистра"), 0, 65535, &s);
    if (!e.isEmpty()) return e;
    e = checkInt(count, QStringLiteral("количества регистров"), 1, f == 3 ? 125 : 123, &n);
    // For a read, a passing count ends the check. The values field is never looked at, and e is
    // empty here.
    if (!e.isEmpty() || f == 3) return e;
    QStringList parts = values.split(QLatin1Char(';'));
    // A final ";" leaves one empty part, which is dropped: "1;2;" gives two values. An empty part
    // in the middle, as in "1;;2", still fails.
    if (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();
    for (const QString &p : parts) {
        int v = 0;
        e = checkInt(p, QStringLiteral("значения регистра"), -32768, 65535, &v);
        if (!e.isEmpty()) return e;
    }
    // "1;2" with a count of 2 also passes, because a missing final ";" is not rejected.
    if (parts.size() != n)
        return QStringLiteral("Число значений для записи (") + QString::number(parts.size()) +
            QStringLiteral(") должно быть равно количеству регистров (") + QString::number(n) +
            QStringLiteral("). Каждое значение завершается знаком \";\".");
    return QString();
}
