// ktzrpn-cli watch --mqtt against a real mosquitto broker over TLS: each poll's live values,
// alarms and status retained under the controller's serial number, the password from a
// file named in the environment; a clean end leaves the status offline.
#include "tests/support/sim_child.h"
#include "tests/support/test_broker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(WatchPublishTest, EachPollRetainedUnderTheSerialNumber)
{
    TestBroker broker;
    const QString why = broker.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    SimChild sim;
    ASSERT_TRUE(sim.startTcp());
    ASSERT_TRUE(sim.command("warning on").startsWith("ok"));
    QProcess watch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KTZRPN_MQTT_PASSWORD_FILE", broker.passwordFile());
    env.insert("KTZRPN_MQTT_CA_FILE", broker.caFile());
    watch.setProcessEnvironment(env);
    const QString url =
        QString("mqtts://%1@127.0.0.1:%2/watched").arg(TestBroker::kUser).arg(broker.tlsPort());
    watch.start(KTZRPN_CLI_PATH,
        {"--tcp", QString("127.0.0.1:%1").arg(sim.tcpPort()), "--json", "watch", "--count", "2", "--interval",
            "0.2", "--mqtt", url, "--station", "PS/1"});
    ASSERT_TRUE(watch.waitForFinished(60000));
    EXPECT_EQ(watch.exitCode(), 0) << watch.readAllStandardError().constData();

    TestSubscriber sub("watch-reader", false);
    ASSERT_TRUE(sub.connect(broker.port(), "watched/#"));
    ASSERT_TRUE(sub.waitFor([](const QVector<ReceivedMessage> &m) { return m.size() >= 3; }, 10000));
    QHash<QString, QJsonObject> got;
    for (const ReceivedMessage &m : sub.messages())
        got.insert(m.topic, QJsonDocument::fromJson(m.payload).object());
    // "/" is no level of its own in a station's name.
    const QString base = "watched/PS_1/12255420/";
    EXPECT_TRUE(got.value(base + "state").value("values").toObject().contains("drive1_RpnNumber"))
        << got.keys().join(' ').toStdString();
    EXPECT_TRUE(got.value(base + "alarms").value("warning").toBool());
    EXPECT_EQ(got.value(base + "status").value("status").toString(), "offline");
    EXPECT_EQ(got.value(base + "status").value("reason").toString(), "watch stopped");
}

}  // namespace
