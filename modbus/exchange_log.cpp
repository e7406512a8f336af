#include "modbus/exchange_log.h"

#include "common/cp1251.h"
#include "modbus/log_format.h"

bool ExchangeLog::openExisting(const QString &path)
{
    close();
    file_.setFileName(path);
    if (!file_.exists()) return false;
    return file_.open(QIODevice::ReadWrite | QIODevice::Append);
}

bool ExchangeLog::create(const QString &path)
{
    close();
    file_.setFileName(path);
    return file_.open(QIODevice::ReadWrite | QIODevice::Append);
}

void ExchangeLog::close()
{
    if (file_.isOpen()) file_.close();
}

void ExchangeLog::AddProtocolString(const QString &text)
{
    if (!isWriteProtocolChecked) return;
    if (isShowProtocolOnScreenChecked && onScreenLine) onScreenLine(text);
    if (!file_.isOpen()) return;
    QByteArray line = toCp1251(text);
    line.append("\r\n", 2);
    file_.write(line);
    file_.flush();
}

void ExchangeLog::addTimeLine()
{
    AddProtocolString(QStringLiteral("Время и дата: ") + DateTimeWithMs());
}
