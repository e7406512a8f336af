#pragma once
// What ktzrpn-cli prints: plain lines, or with --json one JSON object on standard output
// (an error object {"ok":false,"error":KIND,"message":TEXT} on failure). The exchange log
// goes to standard error.
#include <QJsonObject>
#include <QString>

class CliOutput
{
public:
    explicit CliOutput(bool json) : json_(json) { }
    bool json() const { return json_; }
    void line(const QString &text) const;
    void object(QJsonObject obj) const;  // adds "ok": true
    // Reports a failure and returns `status`. Kinds: usage, no-connection, no-reply,
    // exception, rejected, closed, interrupted, port, log, database, import, file, value, mismatch.
    int fail(const QString &kind, const QString &message, int status = 1) const;
    // Fields that a later failure's JSON object carries beside "error" and "message".
    void addFailureFields(const QJsonObject &fields) const;
    // The kind of the last failure reported (empty when none).
    QString failedKind() const { return failedKind_; }

private:
    bool json_;
    mutable QString failedKind_;
    mutable QJsonObject failureFields_;
};
