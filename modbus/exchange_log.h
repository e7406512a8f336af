#pragma once
// The exchange log: lines in Windows-1251 ended by CR LF, appended to one file, optionally
// mirrored on screen. Every log line of the workstation goes through AddProtocolString.
// While a device operation runs (holdFlushes) lines are buffered: written out when it ends, on
// close, and at most a second after they were added, so a crash loses at most that second.
// Outside operations each line reaches the file at once.
#include "common/atomic_file.h"

#include <QFile>
#include <QString>
#include <QTimer>

#include <functional>

class ExchangeLog
{
public:
    bool isWriteProtocolChecked = false;
    bool isShowProtocolOnScreenChecked = false;
    // Receives each line shown on screen (the log page's memo).
    std::function<void(const QString &)> onScreenLine;

    ExchangeLog();
    ~ExchangeLog() { close(); }
    ExchangeLog(const ExchangeLog &) = delete;
    ExchangeLog &operator=(const ExchangeLog &) = delete;

    // The open databases: a log named like one of them (or a link to one) is never opened,
    // as its lines would land in the database.
    void setProtectedFiles(const ProtectedFiles &files) { protected_ = files; }
    // Opens an existing file for appending; false when it does not exist or cannot be opened.
    bool openExisting(const QString &path);
    // Opens the file for appending, creating it when missing; false on failure.
    bool create(const QString &path);
    void close();  // flushes
    // Writes the buffered lines to the file.
    void flush();
    // Operations nest; the outermost one's end flushes.
    void holdFlushes();
    void releaseFlushes();
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }
    QString errorString() const { return refusal_.isEmpty() ? file_.errorString() : refusal_; }

    void AddProtocolString(const QString &text);
    // "Время и дата: " + DateTimeWithMs, the usual opening line of an entry.
    void addTimeLine();

    // The longest a line waits in the buffer.
    static constexpr int kFlushDelayMs = 1000;

private:
    bool refused(const QString &path);

    QFile file_;
    ProtectedFiles protected_;
    QString refusal_;
    QTimer flushTimer_;
    int holds_ = 0;
};
