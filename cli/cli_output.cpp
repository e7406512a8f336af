/*
 * Implements the writing side of CliOutput. Each result is one line on out_: with --json a compact
 * JSON object with "ok":true, else the given text. Each failure always goes to err_, and with
 * --json also as an error object on out_. fail records the kind and merges the fields stored
 * earlier by addFailureFields with its own, so a later failure carries context gathered before it.
 * fieldLines flattens a JSON object into "name: value" lines, and readCliInput reads a file or
 * standard input up to a byte cap.
 */
#include "cli/cli_output.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <unistd.h>

void CliOutput::line(const QString &text) const
{
    std::fprintf(out_, "%s\n", text.toUtf8().constData());
    // Scripts read results as they come (watch runs for hours).
    std::fflush(out_);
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

int CliOutput::fail(const QString &kind, const QString &message, int status, const QJsonObject &fields) const
{
    failedKind_ = kind;
    if (json_) {
        QJsonObject obj = failureFields_;
        // The call's fields are inserted after the stored ones, so on a shared key the call's
        // value wins; "ok", "error" and "message" come last and override both.
        for (auto it = fields.begin(); it != fields.end(); ++it) obj.insert(it.key(), it.value());
        obj.insert(QStringLiteral("ok"), false);
        obj.insert(QStringLiteral("error"), kind);
        obj.insert(QStringLiteral("message"), message);
        line(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    }
    // The message goes to the error stream even with --json, so standard output holds exactly one
    // object per failure; usage failures add a pointer to --help.
    std::fprintf(err_, "ktzrpn-cli: %s%s\n", message.toUtf8().constData(),
        kind == QLatin1String(CliError::kUsage) ? " (see --help)" : "");
    std::fflush(err_);
    return status;
}

int CliOutput::usage(const QString &message) const
{
    // Usage failures exit with status 2, the status for bad arguments.
    return fail(QString::fromLatin1(CliError::kUsage), message, 2);
}

void CliOutput::note(const QString &text) const
{
    if (quiet()) return;
    std::fprintf(err_, "%s\n", text.toUtf8().constData());
    std::fflush(err_);
}

bool CliOutput::progressOnTerminal() const
{
    // Progress shows only when not quiet and the error stream is a terminal; redirected to a file,
    // it stays off.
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
    if (v.isBool()) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.isNull() || v.isUndefined()) return QStringLiteral("-");
    // Numbers print with up to 15 significant digits, so 123456 stays "123456" and is not turned
    // into an exponent.
    return QString::number(v.toDouble(), 'g', 15);
}

void addFieldLines(const QJsonObject &obj, const QString &prefix, QStringList &lines)
{
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString name = prefix + it.key();
        const QJsonValue v = it.value();
        if (v.isObject()) {
            // Nested objects become dotted names: {"a":{"b":1}} gives "a.b: 1", and objects inside
            // arrays get indexed names such as "j[0].x: 2".
            addFieldLines(v.toObject(), name + QLatin1Char('.'), lines);
        } else if (v.isArray()) {
            const QJsonArray a = v.toArray();
            QStringList items;
            for (int i = 0; i < a.size(); ++i) {
                if (a[i].isObject())
                    addFieldLines(a[i].toObject(), name + QStringLiteral("[%1].").arg(i), lines);
                else
                    items << scalarText(a[i]);
            }
            // An array made only of objects prints no line of its own, but an empty array still
            // prints "name: " so the field stays visible.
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
    QFile f;
    // A path of "-" reads standard input.
    const bool opened = path == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                   : (f.setFileName(path), f.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = f.errorString();
        return false;
    }
    *bytes = f.read(maxBytes + 1);
    if (bytes->size() > maxBytes) {
        *error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return false;
    }
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    return true;
}

void CliOutput::addFailureFields(const QJsonObject &fields) const
{
    for (auto it = fields.begin(); it != fields.end(); ++it) failureFields_.insert(it.key(), it.value());
}
