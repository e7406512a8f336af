// clock and hash-code: the device clock, and the settings line of a hashed access code.
#include "cli/cli_actions.h"
#include "cli/cli_session.h"
#include "common/clock.h"
#include "service/access_codes.h"
#include "service/clock_action.h"
#include "service/device_clock.h"

#include <QDateTime>

#include <cstdio>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace {
int usage(const CliOutput &out, const QString &why)
{
    return out.usage(why);
}

// One line of standard input; typed on a terminal, it is not echoed.
QString readSecretLine()
{
    // Echo is turned off only when standard input is a terminal whose attributes can be read. The
    // prompt goes to stderr, so stdout carries only the result.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved {};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs("access code: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // fgets keeps at most 63 characters of the line and keeps its newline; trimmed() removes the
    // newline and any surrounding spaces.
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, stdin) != nullptr;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    QString line = got ? QString::fromLatin1(buf).trimmed() : QString();
    // The buffer is zeroed so the typed code does not stay in stack memory.
    std::memset(buf, 0, sizeof buf);
    return line;
}
}  // namespace

int runClockAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    // get and sync take no further words; set passes every word after it to parseDeviceClockWords.
    const QString verb = words.value(0).toLower();
    ClockVerb v;
    DeviceTimeData setTo;
    if (verb == QLatin1String("get") && words.size() == 1) {
        v = ClockVerb::Get;
    } else if (verb == QLatin1String("sync") && words.size() == 1) {
        v = ClockVerb::Sync;
    } else if (verb == QLatin1String("set")) {
        QString why;
        const std::optional<DeviceTimeData> t = parseDeviceClockWords(words.mid(1), &why);
        if (!t) return usage(out, why);
        v = ClockVerb::Set;
        setTo = *t;
    } else {
        return usage(out, QStringLiteral("clock takes get, set DATE TIME or sync"));
    }
    CliSession s(o);
    if (const int status = s.open(out)) return status;
    const SystemClock computer;
    const std::optional<DeviceTimeData> t =
        runDeviceClockAction(s.engine(), o.linkAddress(), v, setTo, computer);
    if (!t) return s.failure(out);
    // Device fields that do not form a real date give an invalid QDateTime. The text then shows
    // the clock as the device holds it, and device_time is null in JSON.
    const QDateTime when(QDate(t->Year, t->Month, t->Day), QTime(t->Hour, t->Minute, t->Second));
    // The one time format of the output, padded; a clock that holds no valid date as it reads.
    const QString text = when.isValid() ? CliOutput::isoTime(when) : deviceClockText(*t);
    out.result(
        {{QStringLiteral("action"), v == ClockVerb::Get ? QStringLiteral("read") : QStringLiteral("set")},
            {QStringLiteral("device_time"),
                when.isValid() ? QJsonValue(CliOutput::isoTime(when)) : QJsonValue()}},
        v == ClockVerb::Get ? text : QStringLiteral("set ") + text);
    return 0;
}

int runHashCodeAction(const CliOptions &, const QStringList &words, const CliOutput &out)
{
    // With no word, the service code is hashed.
    const QString which = words.value(0, QStringLiteral("service")).toLower();
    if (words.size() > 1 || (which != QLatin1String("service") && which != QLatin1String("config-file")))
        return usage(out,
            QStringLiteral("hash-code takes service or config-file; the code comes from standard input"));
    int code = -1;
    if (!parseAccessCode(readSecretLine(), &code))
        return usage(out, QStringLiteral("the access code must be an integer 0..65535 on standard input"));
    // The word chooses which settings key the hashed line is written under.
    const QString key = which == QLatin1String("service") ? kServiceCodeKey : kConfigFileCodeKey;
    const QString line = accessCodeSettingsLine(key, code);
    out.result({{QStringLiteral("section"), kAccessCodesSection}, {QStringLiteral("line"), line}}, line);
    return 0;
}
