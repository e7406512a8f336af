/*
 * Appends log lines to one file as Windows-1251 text ended by CR LF, and first passes each line to
 * the on-screen callback when that is enabled. A count of nested holds decides when lines are
 * flushed. At zero each line is flushed at once. Above zero a single-shot timer flushes within
 * kFlushDelayMs, and the outermost release flushes immediately. Opening refuses any path that the
 * protected set covers.
 */
#include "modbus/exchange_log.h"

#include "common/cp1251.h"
#include "modbus/log_format.h"

ExchangeLog::ExchangeLog()
{
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushDelayMs);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
}

bool ExchangeLog::refused(const QString &path)
{
    // The refusal is reset on every open, so errorString shows the file's own error once a path is
    // accepted.
    refusal_ = protected_.covers(path) ? QStringLiteral("an open database of the program") : QString();
    return !refusal_.isEmpty();
}

bool ExchangeLog::openExisting(const QString &path)
{
    close();
    file_.setFileName(path);
    // Existence is checked first because opening for writing would create a missing file.
    if (!file_.exists() || refused(path)) return false;
    return file_.open(QIODevice::ReadWrite | QIODevice::Append);
}

bool ExchangeLog::create(const QString &path)
{
    close();
    file_.setFileName(path);
    if (refused(path)) return false;
    return file_.open(QIODevice::ReadWrite | QIODevice::Append);
}

void ExchangeLog::close()
{
    flushTimer_.stop();
    if (file_.isOpen()) file_.close();
}

void ExchangeLog::flush()
{
    flushTimer_.stop();
    if (file_.isOpen()) file_.flush();
}

void ExchangeLog::holdFlushes()
{
    ++holds_;
}

void ExchangeLog::releaseFlushes()
{
    // A release with no hold pending does nothing, so the count never goes below zero.
    if (holds_ > 0 && --holds_ == 0) flush();
}

void ExchangeLog::AddProtocolString(const QString &text)
{
    if (!isWriteProtocolChecked) return;
    if (isShowProtocolOnScreenChecked && onScreenLine) onScreenLine(text);
    if (!file_.isOpen()) return;
    QByteArray line = toCp1251(text);
    line.append("\r\n", 2);
    file_.write(line);
    // In an operation a flush per line would cost a system call per line (a download writes
    // 100 000); the timer bounds what a crash loses.
    if (holds_ == 0)
        file_.flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start();
}

void ExchangeLog::addTimeLine()
{
    AddProtocolString(QStringLiteral("Время и дата: ") + DateTimeWithMs());
}
