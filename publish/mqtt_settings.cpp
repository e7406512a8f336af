/*
 * Turns the fleet file's "mqtt" object or an MQTT URL into MqttSettings, returning a reason text
 * on failure and an empty text on success. parseMqttObject runs parseMqttUrl first, then lets the
 * object's own keys override what the URL set, so "topic_prefix" or "username" wins over the URL's
 * path or user. loadMqttPassword is a separate step after parsing that fills the password from a
 * bounded file or the environment. topicLevel makes one free text fit between the slashes of a
 * topic.
 */
#include "publish/mqtt_settings.h"

#include "common/bounded_file.h"

#include <QSet>
#include <QSysInfo>
#include <QUrl>

namespace {
// readBoundedFile refuses a password file larger than this instead of reading it.
constexpr qint64 kMaxPasswordFileBytes = 4096;

// Returns the first key not in `known`, in the object's order. One unknown key refuses the whole
// object, so a misspelt key is never silently ignored.
QString unknownKey(const QJsonObject &o, const QSet<QString> &known)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!known.contains(it.key())) return QStringLiteral("unknown key \"%1\"").arg(it.key());
    return QString();
}

// Only the first line counts: "secret\r\n" gives "secret" after the section and the chop. An empty
// file gives an empty password and no error.
QString readPasswordFile(const QString &path, QString *password)
{
    const BoundedFileContents read = readBoundedFile(path, kMaxPasswordFileBytes);
    if (read.status != BoundedFileStatus::Ok)
        return QStringLiteral("the MQTT password file %1: %2")
            .arg(path, boundedFileReason(read, kMaxPasswordFileBytes));
    // The first line: a file written by echo ends with a line break that is no part of it.
    *password = QString::fromUtf8(read.bytes).section(QLatin1Char('\n'), 0, 0);
    if (password->endsWith(QLatin1Char('\r'))) password->chop(1);
    return QString();
}
}  // namespace

QString MqttSettings::brokerName() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host)
        .arg(port);
}

QString MqttSettings::clientIdOrDefault() const
{
    // The default follows the machine's host name, so machines sharing one fleet file get
    // different ids.
    return clientId.isEmpty() ? QStringLiteral("ktzrpn-") + QSysInfo::machineHostName() : clientId;
}

QString parseMqttUrl(const QString &text, MqttSettings *s)
{
    // StrictMode makes QUrl reject malformed text. The empty-host check also refuses a URL with no
    // authority, such as "mqtt:/x".
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) ||
        url.host().isEmpty())
        return QStringLiteral("\"%1\" is not mqtt://HOST[:PORT] or mqtts://HOST[:PORT]").arg(text);
    // Refused even when the rest is valid, so a password never reaches the settings through the
    // URL.
    if (!url.password().isEmpty())
        return QStringLiteral("the MQTT password is never part of the URL: give it in a file or in %1")
            .arg(QLatin1String(kMqttPasswordVariable));
    // RemoveUserInfo keeps the user name out of the message.
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("\"%1\": an MQTT URL has no query or fragment")
            .arg(url.toString(QUrl::RemoveUserInfo));
    s->tls = scheme == QLatin1String("mqtts");
    s->host = url.host();
    const int port = url.port(s->tls ? 8883 : 1883);
    if (port < 1 || port > 65535) return QStringLiteral("the MQTT port is not 1..65535");
    s->port = quint16(port);
    // The user name is taken only when the URL has one, so a value already in `s` survives a URL
    // without a user.
    if (!url.userName().isEmpty()) s->username = url.userName();
    const QString path = url.path();
    if (path.size() > 1) s->topicPrefix = path.mid(1);
    // MQTT reserves "+" and "#" as wildcards, which a published topic may not contain.
    if (s->topicPrefix.contains(QLatin1Char('+')) || s->topicPrefix.contains(QLatin1Char('#')))
        return QStringLiteral("the topic prefix holds \"+\" or \"#\"");
    return QString();
}

QString parseMqttObject(const QJsonObject &o, MqttSettings *s)
{
    // Checked before the unknown-key test, so a plain password gets its own message pointing to
    // the file or the environment.
    if (o.contains(QLatin1String("password")))
        return QStringLiteral("\"password\" does not belong in the fleet file: \"password_file\" or %1")
            .arg(QLatin1String(kMqttPasswordVariable));
    if (const QString why = unknownKey(o,
            {"url", "topic_prefix", "station", "client_id", "username", "password_file", "ca_file",
                "cert_file", "key_file"});
        !why.isEmpty())
        return why;
    // The URL is required and parsed first. The text keys below then overwrite what it set.
    if (!o.value(QLatin1String("url")).isString()) return QStringLiteral("\"url\" is missing");
    if (const QString why = parseMqttUrl(o.value(QLatin1String("url")).toString(), s); !why.isEmpty())
        return QStringLiteral("\"url\": ") + why;
    // Each optional text key and the field it fills. An absent key leaves the field as the URL or
    // the defaults left it. An empty or non-string value is refused.
    const std::pair<const char *, QString *> texts[] = {{"topic_prefix", &s->topicPrefix},
        {"station", &s->station}, {"client_id", &s->clientId}, {"username", &s->username},
        {"password_file", &s->passwordFile}, {"ca_file", &s->caFile}, {"cert_file", &s->certFile},
        {"key_file", &s->keyFile}};
    for (const auto &[key, field] : texts) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) continue;
        if (!v.isString() || v.toString().isEmpty()) return QStringLiteral("\"%1\" is not a text").arg(key);
        *field = v.toString();
    }
    // Checked again because "topic_prefix" may replace the prefix already checked in the URL.
    if (s->topicPrefix.contains(QLatin1Char('+')) || s->topicPrefix.contains(QLatin1Char('#')))
        return QStringLiteral("\"topic_prefix\" holds \"+\" or \"#\"");
    if (s->certFile.isEmpty() != s->keyFile.isEmpty())
        return QStringLiteral("\"cert_file\" and \"key_file\" go together");
    if (!s->tls && !(s->caFile.isEmpty() && s->certFile.isEmpty()))
        return QStringLiteral("TLS files need an mqtts:// URL");
    return QString();
}

QString loadMqttPassword(MqttSettings *s)
{
    // The first source that is present wins. A named file that cannot be read is an error; the
    // code does not fall through to the next source.
    if (!s->passwordFile.isEmpty()) return readPasswordFile(s->passwordFile, &s->password);
    const QString file = qEnvironmentVariable(kMqttPasswordFileVariable);
    if (!file.isEmpty()) return readPasswordFile(file, &s->password);
    // The variable only has to be set, so a set but empty variable gives an empty password. With
    // none of the three, the password keeps its value and no error is returned.
    if (qEnvironmentVariableIsSet(kMqttPasswordVariable))
        s->password = qEnvironmentVariable(kMqttPasswordVariable);
    return QString();
}

QString topicLevel(const QString &text)
{
    QString out = text;
    // Each "/", "+", "#" and NUL becomes "_", so "a/b+c" gives "a_b_c". An empty text becomes "_",
    // so the topic never gets an empty level.
    for (QChar &c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') || c.isNull())
            c = QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("_") : out;
}
