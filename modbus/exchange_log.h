#pragma once
// The exchange log: lines in Windows-1251 ended by CR LF, appended to one file, optionally
// mirrored on screen. Every log line of the workstation goes through AddProtocolString.
#include <QFile>
#include <QString>

#include <functional>

class ExchangeLog
{
public:
    bool isWriteProtocolChecked = false;
    bool isShowProtocolOnScreenChecked = false;
    // Receives each line shown on screen (the log page's memo).
    std::function<void(const QString &)> onScreenLine;

    ~ExchangeLog() { close(); }

    // Opens an existing file for appending; false when it does not exist or cannot be opened.
    bool openExisting(const QString &path);
    // Opens the file for appending, creating it when missing; false on failure.
    bool create(const QString &path);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }
    QString errorString() const { return file_.errorString(); }

    void AddProtocolString(const QString &text);
    // "Время и дата: " + DateTimeWithMs, the usual opening line of an entry.
    void addTimeLine();

private:
    QFile file_;
};
