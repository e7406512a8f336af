#pragma once
// What burnix-cli prints. Plain lines, or with --json exactly one compact JSON object per
// line on standard output, each with "ok" (failures add "error", a kind, and "message").
// Progress, when asked for: a bar on a terminal, a line per step otherwise, a JSON object
// per step with --json. Failures also go to standard error, as one line "burnix-cli: TEXT"
// (a usage error adds "(see --help)"); -q leaves out the hint, -v adds details.
#include <QJsonObject>
#include <QString>

class BurnixCliOutput
{
public:
    enum class Verbosity { Quiet, Normal, Verbose };
    BurnixCliOutput(bool json, bool progress, bool terminal, Verbosity verbosity = Verbosity::Normal);

    bool json() const { return json_; }
    // One result: `obj` (with "ok": true) in JSON, `plain` otherwise (may hold several lines).
    void result(QJsonObject obj, const QString &plain);
    // Reports a failure and returns `status`; a `hint` (what to check) goes on a line of its
    // own after the message, and into the JSON object as "hint".
    int fail(const QString &kind, const QString &message, int status = 1, const QString &hint = {});
    // From here on the run may print several lines, so a failure ends them as their summary
    // ("summary":true), as the last line of every multi-line run is.
    void beginStream() { streaming_ = true; }
    // 0..100; repeated values are printed once.
    void progress(int percent);
    // A note on standard error, unless -q; detail() only with -v.
    void note(const QString &text) const;
    void detail(const QString &text) const;

private:
    void print(const QString &text);
    void endBar();

    bool json_;
    bool progress_;
    bool terminal_;
    Verbosity verbosity_;
    int lastPercent_ = -1;
    bool barOpen_ = false;
    bool streaming_ = false;
};
