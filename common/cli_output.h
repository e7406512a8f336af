#pragma once
// What every ktzrpn-cli action prints, through one object:
//  - results on standard output: plain awk-friendly lines, or with --json exactly one compact
//    JSON object per result line, always with "ok";
//  - a failure: with --json {"ok":false,"error":KIND,"message":TEXT,...} on standard output,
//    and always one line "ktzrpn-cli: TEXT" on standard error;
//  - progress and notes on standard error, unless -q; the exchange log only with -v.
// Keys are snake_case; times are ISO 8601 with milliseconds (isoTime()).
#include <QJsonObject>
#include <QString>

#include <cstdio>

class QDateTime;

// The kinds of failure ("error" in JSON). New kinds go here and into the README's list.
namespace CliError {
inline constexpr char kUsage[] = "usage";  // bad arguments (exit 2)
inline constexpr char kFile[] =
    "file";  // a file cannot be read or is not valid (exit 2), or written (exit 1)
inline constexpr char kValue[] = "value";                 // a value in a file is bad (exit 2)
inline constexpr char kPort[] = "port";                   // the serial port cannot be opened
inline constexpr char kNoConnection[] = "no-connection";  // TCP connection refused or timed out
inline constexpr char kNoReply[] = "no-reply";            // the device did not answer
inline constexpr char kClosed[] = "closed";               // the peer closed the link
inline constexpr char kException[] = "exception";         // the device answered an exception
inline constexpr char kRejected[] = "rejected";           // a reply that is not valid
inline constexpr char kInterrupted[] = "interrupted";     // Ctrl-C or SIGTERM
inline constexpr char kIncomplete[] = "incomplete";       // some of the work is not done
inline constexpr char kMismatch[] = "mismatch";   // a block read back differs, a file of another device
inline constexpr char kNotFound[] = "not-found";  // no such oscillogram
inline constexpr char kDatabase[] = "database";   // the working database failed
inline constexpr char kImport[] = "import";       // a line of an imported file is bad
inline constexpr char kLog[] = "log";             // the log file cannot be opened
inline constexpr char kBusy[] = "busy";           // the link is in use
inline constexpr char kResting[] = "resting";     // collect: left out after repeated failures
// Another master kept moving the controller's wanted-record register.
inline constexpr char kOtherMaster[] = "other-master";
}  // namespace CliError

// The message of an other-master failure, before what was kept.
inline constexpr char kOtherMasterWords[] = "another master is reading this controller";

class CliOutput
{
public:
    enum class Verbosity { Quiet, Normal, Verbose };

    explicit CliOutput(
        bool json, Verbosity verbosity = Verbosity::Normal, std::FILE *out = stdout, std::FILE *err = stderr)
        : json_(json), verbosity_(verbosity), out_(out), err_(err)
    { }
    bool json() const { return json_; }
    Verbosity verbosity() const { return verbosity_; }
    bool quiet() const { return verbosity_ == Verbosity::Quiet; }
    bool verbose() const { return verbosity_ == Verbosity::Verbose; }

    // One result: `obj` (with "ok": true added) as one JSON line, or in text mode `text`
    // (one or more lines; nothing when empty).
    void result(QJsonObject obj, const QString &text = QString()) const;
    // A plain line on standard output, whatever the mode.
    void line(const QString &text) const;
    // A file's bytes as they are on standard output (a file named "-"); false with `error`
    // when they could not all be written (a closed pipe, a full disk).
    bool bytes(const QByteArray &data, QString *error) const;
    // Reports a failure and returns `status`; `fields` ride along in the JSON object (counts
    // of a partial result, for instance), beside those of addFailureFields().
    int fail(const QString &kind, const QString &message, int status = 1,
        const QJsonObject &fields = QJsonObject()) const;
    int usage(const QString &message) const;  // kind usage, exit 2
    // The last line of an action that prints several results: the run's counts with
    // "summary":true, as a result (returns 0), or when the run failed as the failure of `kind`
    // after the text line on standard output, so that every stream ends alike.
    int summary(QJsonObject counts, const QString &text) const;
    int failedSummary(const QString &kind, const QString &message, QJsonObject counts, const QString &text,
        int status = 1) const;
    // Fields that every later failure's JSON object carries beside "error" and "message".
    void addFailureFields(const QJsonObject &fields) const;
    // Progress and notes on standard error, unless -q.
    void note(const QString &text) const;
    // True when standard error is a terminal and not -q: progress may be redrawn in place.
    bool progressOnTerminal() const;
    std::FILE *errStream() const { return err_; }

    // The kind of the last failure reported (empty when none).
    QString failedKind() const { return failedKind_; }

    // Text lines "name: value" of an object's members, nested ones as "Drives[0].K" and
    // "a.b", arrays of numbers and texts space-separated.
    static QString fieldLines(const QJsonObject &obj);
    // 2026-12-13T16:43:14.123 (local time, no zone), the one time format of the output.
    static QString isoTime(const QDateTime &t);

private:
    bool json_;
    Verbosity verbosity_;
    std::FILE *out_;
    std::FILE *err_;
    mutable QString failedKind_;
    mutable QJsonObject failureFields_;
};

// The contents of an action's input file; "-" is standard input. A regular file only, at most
// `maxBytes` (common/bounded_file.h); false otherwise, with `error` naming the input and the
// reason: "fleet.txt: not a regular file (a FIFO)", "standard input: larger than N bytes".
bool readCliInput(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);
