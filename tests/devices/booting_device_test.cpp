// The connect of a device selection outlasts the system's own give-up on a host that does not
// answer: a device still booting connects late, one that never answers fails only when the
// selection's time-out has passed. Each waits out one give-up of the system (about a minute).
#include "modbus/request_engine.h"
#include "tests/devices/late_device.h"
#include "tests/devices/selection_fixture.h"

#include <QAbstractSocket>
#include <QElapsedTimer>

namespace {

using namespace SelectionTexts;

class BootingDevice : public SelectionTest
{
protected:
    // Two controllers, .40 and .41: the survey selects neither.
    TForm1 &surveyTwo()
    {
        if (port == 0) port = SilentHosts::freePort();
        EXPECT_TRUE(startSim(sim,
            QStringLiteral(R"({"serial": 12255440, "tcp": "%1", "config": {"modbus_address": 11},
                "journals": {"measurements": 4, "events": 4, "switches": 4}},
                {"serial": 12255441, "tcp": "%2", "config": {"modbus_address": 12}})")
                .arg(tcp(40), tcp(41))));
        TForm1 &f = prepare(0, u("1-39,42-254"));
        survey();
        EXPECT_EQ(f.state.DeviceCount, 2);
        return f;
    }
    SimChild sim;
};

TEST_F(BootingDevice, ADeviceThatAcceptsOnlyAfterTheSystemGaveUpOnTheConnectIsPolled)
{
    TForm1 &f = surveyTwo();
    ASSERT_EQ(f.state.DeviceCount, 2);
    // .45 boots: it swallows connects until the system has given up on the first one.
    LateDevice late;
    ASSERT_TRUE(late.listen(u("127.0.0.45"), port));
    f.state.DeviceTable[1].IPAddress = u("127.0.0.45");
    bool opened = false;
    QObject::connect(&f.engine(), &RequestEngine::socketError, &f, [&] {
        if (!opened) opened = late.open(u("127.0.0.40"), port);
    });
    selection().connectTimeoutMs = 100000;
    dlg.clear();
    click(1);

    EXPECT_TRUE(opened) << "the system never gave up on the connect";
    EXPECT_TRUE(shownMessages().isEmpty()) << shownMessages().join('\n').toStdString();
    EXPECT_TRUE(f.engine().socketConnected());
    EXPECT_EQ(f.state.CurrentDeviceAddress, 11);
    EXPECT_EQ(f.statusText(), st(kLoaded));
    EXPECT_FALSE(f.statusIsRed());
    EXPECT_TRUE(timersRunning());
    f.Timer1->stop();
    f.Timer2->stop();
}

TEST_F(BootingDevice, ADeviceThatNeverAnswersFailsWhenTheTimeOutHasPassedNotBefore)
{
    TForm1 &f = surveyTwo();
    ASSERT_EQ(f.state.DeviceCount, 2);
    SilentHosts silent;
    ASSERT_TRUE(silent.add(u("127.0.0.45"), port));
    f.state.DeviceTable[1].IPAddress = u("127.0.0.45");
    int giveUps = 0;
    QObject::connect(&f.engine(), &RequestEngine::socketError, &f, [&giveUps](int error) {
        if (error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::NetworkError) ++giveUps;
    });
    // Longer than the system's give-up, so that the wait goes on past it.
    constexpr int kTimeOutMs = 75000;
    selection().connectTimeoutMs = kTimeOutMs;
    dlg.clear();
    QElapsedTimer t;
    t.start();
    click(1);

    EXPECT_GE(t.elapsed(), kTimeOutMs);
    EXPECT_GE(giveUps, 1) << "the system did not give up within the time-out: the case is not tried";
    EXPECT_EQ(shownMessages(), QStringList {st(kConnectCaption) + u(": ") + st(kConnectFailed)});
    EXPECT_EQ(f.statusText(), st(kNotLoaded));
    EXPECT_FALSE(f.engine().socketConnected());
    EXPECT_FALSE(selection().selectionRunning());
    f.Timer1->stop();
}

}  // namespace
