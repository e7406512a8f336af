// The broker settings: URLs, the fleet file's "mqtt" object, where the password comes from.
#include "collect/fleet_file.h"
#include "publish/mqtt_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MqttSettingsTest, Urls)
{
    struct Case {
        const char *url;
        const char *error;  // a part of the reason, or empty
        const char *host;
        int port;
        bool tls;
        const char *user;
        const char *prefix;
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1", "", "127.0.0.1", 1883, false, "", "ktzrpn"},
        {"mqtts://127.0.0.1", "", "127.0.0.1", 8883, true, "", "ktzrpn"},
        {"mqtt://scada@127.0.0.1:1999/grid/east", "", "127.0.0.1", 1999, false, "scada", "grid/east"},
        {"mqtt://scada:secret@127.0.0.1:1999", "never part of the URL", "", 0, false, "", ""},
        {"http://127.0.0.1:1883", "is not mqtt://", "", 0, false, "", ""},
        {"mqtt://", "is not mqtt://", "", 0, false, "", ""},
        {"mqtt://127.0.0.1:1883/a/+", "\"+\" or \"#\"", "", 0, false, "", ""},
        {"mqtt://127.0.0.1:1883?x=1", "no query", "", 0, false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        MqttSettings s;
        const QString why = parseMqttUrl(QString::fromUtf8(c.url), &s);
        if (*c.error) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.error))) << why.toStdString();
            EXPECT_FALSE(why.contains("secret"));
            continue;
        }
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.tls, c.tls);
        EXPECT_EQ(s.username, c.user);
        EXPECT_EQ(s.topicPrefix, c.prefix);
    }
}

TEST(MqttSettingsTest, FleetFileMqttObject)
{
    const QByteArray devices = R"("devices": [{"tcp": "127.0.0.1:1502"}])";
    struct Case {
        const char *mqtt;
        const char *error;
    };
    const Case cases[] = {
        {R"({"url": "mqtts://127.0.0.1:8883", "topic_prefix": "p", "station": "S", "client_id": "c",
             "username": "u", "password_file": "/run/pw", "ca_file": "/ca", "cert_file": "/c", "key_file": "/k"})",
            ""},
        {R"({"url": "mqtt://127.0.0.1", "password": "secret"})", "mqtt: \"password\" does not belong"},
        {R"({"url": "mqtt://127.0.0.1", "colour": "red"})", "mqtt: unknown key \"colour\""},
        {R"({"topic_prefix": "p"})", "mqtt: \"url\" is missing"},
        {R"({"url": "mqtt://127.0.0.1", "ca_file": "/ca"})", "TLS files need an mqtts:// URL"},
        {R"({"url": "mqtts://127.0.0.1", "cert_file": "/c"})", "go together"},
        {R"({"url": "mqtt://127.0.0.1", "station": 5})", "\"station\" is not a text"},
        {R"("mqtt://127.0.0.1")", "\"mqtt\" is not an object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mqtt);
        Fleet f;
        const QString why = parseFleet("{" + devices + R"(, "mqtt": )" + c.mqtt + "}", &f);
        if (*c.error) {
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.error))) << why.toStdString();
            EXPECT_FALSE(why.contains("secret"));
            continue;
        }
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(f.mqtt);
        EXPECT_EQ(f.mqtt->station, "S");
        EXPECT_EQ(f.mqtt->passwordFile, "/run/pw");
        EXPECT_TRUE(f.mqtt->tls);
    }
    Fleet plain;
    ASSERT_TRUE(parseFleet("{" + devices + "}", &plain).isEmpty());
    EXPECT_FALSE(plain.mqtt);
}

TEST(MqttSettingsTest, PasswordFromFileBeforeEnvironment)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("pw");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("from-file\r\nsecond line\n");
    f.close();
    qputenv(kMqttPasswordVariable, "from-environment");
    MqttSettings s;
    EXPECT_TRUE(loadMqttPassword(&s).isEmpty());
    EXPECT_EQ(s.password, "from-environment");
    s.passwordFile = file;
    EXPECT_TRUE(loadMqttPassword(&s).isEmpty());
    EXPECT_EQ(s.password, "from-file");
    s.passwordFile = dir.filePath("missing");
    EXPECT_TRUE(loadMqttPassword(&s).contains("missing"));
    // A FIFO or a device is never opened as a password file.
    s.passwordFile = dir.path();
    EXPECT_TRUE(loadMqttPassword(&s).contains("not a regular file"));
    qunsetenv(kMqttPasswordVariable);
}

TEST(MqttSettingsTest, TopicLevels)
{
    EXPECT_EQ(topicLevel("PS 110/10 #2+"), "PS 110_10 _2_");
    EXPECT_EQ(topicLevel(""), "_");
}

}  // namespace
