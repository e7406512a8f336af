#pragma once
// Where live values, alarms and journal events go: the broker (mqtt:// or mqtts://), the topic
// prefix, the client's name and login, the TLS files. The password never comes from the
// fleet file or the command line: from a file or the environment only, and it is never shown.
#include <QJsonObject>
#include <QString>

struct MqttSettings {
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString topicPrefix = QStringLiteral("ktzrpn");
    QString station = QStringLiteral("station");  // the topic level above the serial number
    QString clientId;                             // empty: "ktzrpn-" and the host name
    QString username;
    QString passwordFile;  // empty: the environment's KTZRPN_MQTT_PASSWORD, if any
    QString password;
    QString caFile, certFile, keyFile;

    // "mqtts://HOST:PORT": names the broker in messages (never a password).
    QString brokerName() const;
    // The client id as given, or one made of the host name.
    QString clientIdOrDefault() const;
};

inline constexpr char kMqttPasswordVariable[] = "KTZRPN_MQTT_PASSWORD";
inline constexpr char kMqttPasswordFileVariable[] = "KTZRPN_MQTT_PASSWORD_FILE";
// watch's certificate authority for mqtts:// (the system's when not set).
inline constexpr char kMqttCaFileVariable[] = "KTZRPN_MQTT_CA_FILE";

// "mqtt://[USER@]HOST[:PORT][/PREFIX]" or "mqtts://..." into `s`; the reason it is bad, or
// empty. A password in the URL is refused.
QString parseMqttUrl(const QString &url, MqttSettings *s);
// The fleet file's "mqtt" object; the reason it is bad (naming the key), or empty.
QString parseMqttObject(const QJsonObject &o, MqttSettings *s);
// The password from `passwordFile`, else from the file named by KTZRPN_MQTT_PASSWORD_FILE,
// else from KTZRPN_MQTT_PASSWORD; the reason it cannot be read, or empty.
QString loadMqttPassword(MqttSettings *s);
// A topic level made safe: no "/", "+", "#" or NUL, never empty.
QString topicLevel(const QString &text);
