/*
 * Formats what the command-line actions print: results as text or one compact JSON line, failures
 * as a JSON object plus one prefixed line on standard error, and notes on standard error. fail
 * records the failure's kind and merges the fields stored by addFailureFields with the call's own.
 * summary and failedSummary mark an action's last line with "summary". fieldLines flattens JSON
 * for text mode, and readCliInput turns a failed bounded read into a message that names the input.
 */
#include "common/cli_output.h"

#include "common/bounded_file.h"
#include "common/without_passwords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>

#include <unistd.h>

void CliOutput::line(const QString &text) const
{
    std::fprintf(out_, "%s\n", text.toUtf8().constData());
    // Scripts read results as they come (watch runs for hours).
    std::fflush(out_);
}

bool CliOutput::bytes(const QByteArray &data, QString *error) const
{
    errno = 0;
    // Both the write and the flush must succeed; errno is cleared first so that a failure which
    // sets no errno is reported as EIO.
    if (std::fwrite(data.constData(), 1, size_t(data.size()), out_) == size_t(data.size()) &&
        std::fflush(out_) == 0)
        return true;
    *error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}

void CliOutput::result(QJsonObject obj, const QString &text) const
{
    if (json_) {
        obj.insert(QStringLiteral("ok"), true);
        line(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    } else if (!text.isEmpty()) {
        line(text);
    }
}

int CliOutput::fail(const QString &kind, const QString &text, int status, const QJsonObject &fields) const
{
    failedKind_ = kind;
    // Messages repeat what was typed (a URL in the wrong place): never its password.
    const QString message = withoutPasswords(text);
    if (json_) {
        QJsonObject obj = failureFields_;
        // The call's fields overwrite same-named ones from addFailureFields, and ok, error and
        // message, inserted last, overwrite either.
        for (auto it = fields.begin(); it != fields.end(); ++it) obj.insert(it.key(), it.value());
        obj.insert(QStringLiteral("ok"), false);
        obj.insert(QStringLiteral("error"), kind);
        obj.insert(QStringLiteral("message"), message);
        line(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    }
    // This line goes to standard error in both modes; in JSON mode standard output has already
    // received the object.
    std::fprintf(err_, "ktzrpn-cli: %s%s\n", message.toUtf8().constData(),
        kind == QLatin1String(CliError::kUsage) ? " (see --help)" : "");
    std::fflush(err_);
    return status;
}

int CliOutput::usage(const QString &message) const
{
    return fail(QString::fromLatin1(CliError::kUsage), message, 2);
}

int CliOutput::summary(QJsonObject counts, const QString &text) const
{
    counts.insert(QStringLiteral("summary"), true);
    result(counts, text);
    return 0;
}

int CliOutput::failedSummary(
    const QString &kind, const QString &message, QJsonObject counts, const QString &text, int status) const
{
    counts.insert(QStringLiteral("summary"), true);
    // In JSON mode the counts travel inside the failure object instead; in text mode the counts
    // line comes on standard output before the failure's line on standard error.
    if (!json_) line(text);
    return fail(kind, message, status, counts);
}

void CliOutput::note(const QString &text) const
{
    if (quiet()) return;
    std::fprintf(err_, "%s\n", withoutPasswords(text).toUtf8().constData());
    std::fflush(err_);
}

bool CliOutput::progressOnTerminal() const
{
    return !quiet() && ::isatty(::fileno(err_));
}

QString CliOutput::isoTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

namespace {
QString scalarText(const QJsonValue &v)
{
    if (v.isString()) return v.toString();
    // Booleans print as 1 and 0 and a null as "-", so each value stays one word; numbers use up to
    // 15 significant digits, so 3.0 prints as 3 and 0.1 as 0.1.
    if (v.isBool()) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("-");
    return QString::number(v.toDouble(), 'g', 15);
}

void addFieldLines(const QJsonObject &obj, const QString &prefix, QStringList &lines)
{
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString name = prefix + it.key();
        const QJsonValue v = it.value();
        if (v.isObject()) {
            addFieldLines(v.toObject(), name + QLatin1Char('.'), lines);
        } else if (v.isArray()) {
            const QJsonArray a = v.toArray();
            QStringList items;
            for (int i = 0; i < a.size(); ++i) {
                // An object inside an array gets its own indexed lines, such as "Drives[0].K: 5";
                // the scalars of the same array are joined on one line.
                if (a[i].isObject())
                    addFieldLines(a[i].toObject(), name + QStringLiteral("[%1].").arg(i), lines);
                else
                    items << scalarText(a[i]);
            }
            // An array holding only objects gives no line of its own, but an empty array still
            // prints "name: " so that the field still appears.
            if (!items.isEmpty() || a.isEmpty())
                lines << name + QStringLiteral(": ") + items.join(QLatin1Char(' '));
        } else {
            lines << name + QStringLiteral(": ") + scalarText(v);
        }
    }
}
}  // namespace

QString CliOutput::fieldLines(const QJsonObject &obj)
{
    QStringList lines;
    addFieldLines(obj, QString(), lines);
    return lines.join(QLatin1Char('\n'));
}

bool readCliInput(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    BoundedFileContents read = readBoundedInput(path, maxBytes);
    if (read.status != BoundedFileStatus::Ok) {
        *error = (path == QLatin1String("-") ? QStringLiteral("standard input") : path) +
            QStringLiteral(": ") + boundedFileReason(read, maxBytes);
        return false;
    }
    *bytes = std::move(read.bytes);
    return true;
}

void CliOutput::addFailureFields(const QJsonObject &fields) const
{
    for (auto it = fields.begin(); it != fields.end(); ++it) failureFields_.insert(it.key(), it.value());
}
