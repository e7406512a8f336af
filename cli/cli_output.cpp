#include "cli/cli_output.h"

#include <QJsonDocument>

#include <cstdio>

void CliOutput::line(const QString &text) const
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
}

void CliOutput::object(QJsonObject obj) const
{
    obj.insert(QStringLiteral("ok"), true);
    // One compact object per line, so a script reads the output line by line.
    line(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
}

int CliOutput::fail(const QString &kind, const QString &message, int status) const
{
    failedKind_ = kind;
    if (json_) {
        QJsonObject obj = failureFields_;
        obj.insert(QStringLiteral("ok"), false);
        obj.insert(QStringLiteral("error"), kind);
        obj.insert(QStringLiteral("message"), message);
        line(QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    }
    std::fprintf(stderr, "ktzrpn-cli: %s\n", message.toUtf8().constData());
    return status;
}

void CliOutput::addFailureFields(const QJsonObject &fields) const
{
    for (auto it = fields.begin(); it != fields.end(); ++it) failureFields_.insert(it.key(), it.value());
}
