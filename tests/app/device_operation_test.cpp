// The frame shared by device operations.
#include "frame/device_operation.h"
#include "frame/link_busy_hold.h"
#include "modbus/command_table.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh engine on an ExchangeLog with both file and on-screen logging on. Every
// status text is collected with its red flag, and every screen line as well.
class DeviceOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.setStatusHandler([this](const QString &t, bool red) { statuses.append({t, red}); });
        log.isWriteProtocolChecked = true;
        log.isShowProtocolOnScreenChecked = true;
        log.onScreenLine = [this](const QString &l) { lines << l; };
    }
    ExchangeLog log;
    // Declared after log, so log already exists when the engine is built from it.
    RequestEngine engine {log};
    QList<std::pair<QString, bool>> statuses;
    QStringList lines;
};

TEST_F(DeviceOperationTest, BusyLinkOrClosingProgramStartsNothing)
{
    struct Case {
        bool tcp, serialBusy, socketBusy, closing, starts;
    };
    // On TCP only the socket flag blocks a start, and on serial only the serial flag does. A
    // started operation marks both links busy and sends one status.
    const Case cases[] = {
        {true, false, true, false, false},
        {true, true, false, false, true},  // only the selected device's link counts
        {false, true, false, false, false}, {false, false, true, false, true},
        {true, false, false, true, false},  // last: a program never stops closing
    };
    for (const Case &c : cases) {
        engine.setUseTcp(c.tcp);
        LinkBusyFlags::set(engine, BusyLinks::Serial, c.serialBusy);
        LinkBusyFlags::set(engine, BusyLinks::Socket, c.socketBusy);
        if (c.closing) engine.setClosing();
        statuses.clear();
        {
            DeviceOperation op(engine, false, QStringLiteral("Идет проверка."));
            EXPECT_EQ(op.started(), c.starts);
            EXPECT_EQ(statuses.size(), c.starts ? 1 : 0);
            if (c.starts) {
                EXPECT_TRUE(engine.serialLinkBusy() && engine.socketLinkBusy());
            }
        }
        if (!c.starts) {
            EXPECT_EQ(engine.serialLinkBusy(), c.serialBusy);
            EXPECT_EQ(engine.socketLinkBusy(), c.socketBusy);
        } else {
            EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy()) << "released on the way out";
        }
    }
}

TEST_F(DeviceOperationTest, FinishReleasesReportsAndLogs)
{
    // A break requested before the start is cleared when the operation starts, as the next check
    // shows.
    engine.requestBreak();  // a stale break does not stop the new operation
    DeviceOperation op(engine, false, QStringLiteral("Идет получение данных."));
    ASSERT_TRUE(op.started());
    EXPECT_FALSE(engine.breakRequested());
    op.finish(QStringLiteral("Чтение выполнено успешно."), QStringLiteral("Закончено получение данных."));
    EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_EQ(statuses[0].first, QStringLiteral("Идет получение данных."));
    EXPECT_EQ(statuses[1], std::make_pair(QStringLiteral("Закончено получение данных."), false));
    // finish writes three screen lines: a time stamp, the result text and an empty line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Время и дата: ")));
    EXPECT_EQ(lines[1], QStringLiteral("Чтение выполнено успешно."));
    EXPECT_EQ(lines[2], QString());
}

// The quiet flag suppresses both the starting and the finishing status. A plain operation's
// failure then reports one red status and frees both links.
TEST_F(DeviceOperationTest, QuietModeShowsNoStatusAndFailureIsRed)
{
    {
        DeviceOperation op(engine, true, QStringLiteral("Идет опрос."));
        op.finish(QStringLiteral("готово"), QStringLiteral("Закончен опрос."));
    }
    EXPECT_TRUE(statuses.isEmpty());
    DeviceOperation op(engine, false);
    op.fail(QStringLiteral("Ошибка чтения."));
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses[0].second);
    EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
}

// Closing set while the operation runs makes its end leave both busy flags set.
TEST_F(DeviceOperationTest, AClosingProgramKeepsTheFlagsSet)
{
    {
        DeviceOperation op(engine, false);
        ASSERT_TRUE(op.started());
        engine.setClosing();
    }
    EXPECT_TRUE(engine.serialLinkBusy() && engine.socketLinkBusy());
}

// On TCP with no connection the request fails, the last status is red, and ending the operation
// frees both links.
TEST_F(DeviceOperationTest, RequestOnAClosedSocketFailsAndReleases)
{
    engine.setUseTcp(true);
    {
        DeviceOperation op(engine, false, QStringLiteral("Идет получение данных сигнализации."));
        EXPECT_FALSE(op.request(CmdReadSignalization, 1));
    }
    EXPECT_TRUE(statuses.last().second);
    EXPECT_FALSE(engine.serialLinkBusy() || engine.socketLinkBusy());
}

TEST_F(DeviceOperationTest, BusyHoldRestoresThePreviousFlags)
{
    // All four combinations are tried: LinkBusyHold sets both flags for its scope and puts each
    // pair back exactly, including flags that were already set.
    const std::pair<bool, bool> cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &c : cases) {
        LinkBusyFlags::set(engine, BusyLinks::Serial, c.first);
        LinkBusyFlags::set(engine, BusyLinks::Socket, c.second);
        {
            LinkBusyHold hold(engine);
            EXPECT_TRUE(engine.serialLinkBusy() && engine.socketLinkBusy());
        }
        EXPECT_EQ(engine.serialLinkBusy(), c.first);
        EXPECT_EQ(engine.socketLinkBusy(), c.second);
    }
}
}  // namespace
