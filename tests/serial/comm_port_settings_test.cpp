// Settings of the serial port component: stored values, the rules on them and what
// reaches the device (read back through the master side of a pty).
#include "common/scripted_dialogs.h"
#include "serial/comm_port.h"
#include "serial/custom_baud_rate.h"
#include "serial/line_settings.h"
#include "tests/support/pty_pair.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace {

const QString kWarningCaption = "COM port warning";

termios deviceTermios(const PtyPair &pty)
{
    termios t {};
    tcgetattr(pty.master(), &t);
    return t;
}

class OpenPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        port.setPortName(pty.slavePath());
        port.OpenPort();
        ASSERT_TRUE(port.Open());
        dialogsSeen.clear();
    }
    ScopedScriptedDialogs dialogsSeen;
    PtyPair pty;
    TCommPort port;
};

TEST(CommPortSettings, ConstructionDefaults)
{
    TCommPort port;
    EXPECT_EQ(port.ComNumber(), 2);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.DTR());
    EXPECT_FALSE(port.RTS());
    EXPECT_FALSE(port.CTS() || port.DSR() || port.DCD() || port.Ring());
    EXPECT_EQ(port.InSize(), 2048u);
    EXPECT_EQ(port.OutSize(), 4096u);
    EXPECT_EQ(port.GetBaud(), 9600);
    EXPECT_EQ(port.BaudRate(), cbr9600);
    EXPECT_EQ(port.Control(), ccNone);
    EXPECT_EQ(port.Parity(), paNone);
    EXPECT_EQ(port.StopBits(), sb1_0);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.MonitorEvents(), kAllEvents & ~eventBit(evRxEventChar));
    EXPECT_EQ(port.XonLim(), 0);
    EXPECT_EQ(port.XoffLim(), 1024);
    EXPECT_EQ(port.XonChar(), 17);
    EXPECT_EQ(port.XoffChar(), 19);
    EXPECT_EQ(port.EventChar(), 0);
    EXPECT_EQ(port.devicePath(), "/dev/ttyS1");
}

TEST(CommPortSettings, BaudAcceptsOnlyTheRatesOfTheEnumeration)
{
    TCommPort port;
    port.SetBaud(115200);
    EXPECT_EQ(port.BaudRate(), cbr115200);
    for (int bad : {12345, 0, -9600, 9601, 230400}) {
        port.SetBaud(bad);
        EXPECT_EQ(port.BaudRate(), cbr115200) << bad;
        EXPECT_EQ(port.GetBaud(), 115200) << bad;
    }
    // Every rate maps to its enumerator and back.
    for (int i = 0; i < kBaudRateCount; ++i) {
        const int value = baudRateValue(static_cast<TBaudRate>(i));
        port.SetBaud(value);
        EXPECT_EQ(port.BaudRate(), static_cast<TBaudRate>(i)) << value;
        EXPECT_EQ(port.GetBaud(), value);
    }
}

TEST(CommPortSettings, DataBitsOutsideFiveToEightBecomeEight)
{
    ScopedScriptedDialogs seen;
    TCommPort port;
    const struct {
        uint16_t set, stored;
    } cases[] = {{9, 8}, {4, 8}, {0, 8}, {65535, 8}, {5, 5}, {6, 6}, {7, 7}, {8, 8}};
    for (const auto &c : cases) {
        port.SetDataBits(c.set);
        EXPECT_EQ(port.DataBits(), c.stored) << c.set;
    }
}

TEST(CommPortSettings, BitsWarningOnInvalidCombinationsKeepsBothValues)
{
    const struct {
        uint16_t dataBits;
        TStopBits stopBits;
        const char *warning;  // nullptr: none
    } cases[] = {
        {5, sb2_0, "Invalid combination (5 data bits with 2 stop bits)"},
        {6, sb1_5, "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)"},
        {7, sb1_5, "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)"},
        {8, sb1_5, "Invalid combination (6,7 or 8 data bits with 1.5 stop bits)"},
        {5, sb1_5, nullptr},
        {5, sb1_0, nullptr},
        {8, sb2_0, nullptr},
        {7, sb1_0, nullptr},
    };
    for (const auto &c : cases) {
        ScopedScriptedDialogs seen;
        TCommPort port;
        port.SetDataBits(c.dataBits);
        port.SetStopBits(c.stopBits);
        EXPECT_EQ(port.DataBits(), c.dataBits);
        EXPECT_EQ(port.StopBits(), c.stopBits);
        if (c.warning) {
            ASSERT_EQ(seen.shown.size(), 1) << c.dataBits << " " << c.stopBits;
            EXPECT_EQ(seen.shown[0].caption, kWarningCaption);
            EXPECT_EQ(seen.shown[0].text, c.warning);
            EXPECT_EQ(seen.shown[0].icon, DialogIcon::Warning);
        } else {
            EXPECT_TRUE(seen.shown.isEmpty()) << c.dataBits << " " << c.stopBits;
        }
    }
}

TEST(CommPortSettings, WarningAlsoWhenDataBitsChangeLast)
{
    ScopedScriptedDialogs seen;
    TCommPort port;
    port.SetStopBits(sb2_0);
    EXPECT_TRUE(seen.shown.isEmpty());
    port.SetDataBits(5);
    EXPECT_EQ(seen.count("Invalid combination (5 data bits with 2 stop bits)"), 1);
}

TEST(CommPortSettings, PortNumberAndPathChooseTheDevice)
{
    TCommPort port;
    port.SetComNumber(1);
    EXPECT_EQ(port.devicePath(), "/dev/ttyS0");
    port.setPortName("/dev/ttyUSB3");
    EXPECT_EQ(port.devicePath(), "/dev/ttyUSB3");
    port.setPortName(QString());
    EXPECT_EQ(port.devicePath(), "/dev/ttyS0");
}

TEST(CommPortSettings, ClosedPortKeepsLineOutputsForTheNextOpen)
{
    TCommPort port;
    port.SetDTR(true);
    port.SetRTS(true);
    EXPECT_TRUE(port.DTR());
    EXPECT_TRUE(port.RTS());
    port.PowerOff();
    EXPECT_FALSE(port.DTR() || port.RTS());
    EXPECT_FALSE(port.GetModemState(1));
    EXPECT_EQ(port.PutBlock("x", 1), 0);
    char c;
    EXPECT_EQ(port.GetBlock(&c, 1), 0);
    EXPECT_EQ(port.GetOutQueCount(), 0u);
    EXPECT_EQ(port.GetInBuffFree(), 0u);
}

TEST_F(OpenPortTest, RatesReachTheDevice)
{
    const struct {
        int rate;
        speed_t code;
    } standard[] = {{110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto &s : standard) {
        port.SetBaud(s.rate);
        const termios t = deviceTermios(pty);
        EXPECT_EQ(cfgetospeed(&t), s.code) << s.rate;
    }
    // The rates without a termios constant go through the arbitrary-rate call.
    for (int rate : {14400, 56000, 128000, 256000}) {
        port.SetBaud(rate);
        int actual = 0;
        ASSERT_TRUE(getCustomBaudRate(pty.master(), &actual));
        EXPECT_EQ(actual, rate);
        EXPECT_EQ(port.GetBaud(), rate);
    }
    EXPECT_TRUE(dialogsSeen.shown.isEmpty());
}

TEST(LineSettingsTest, LineFormatFlags)
{
    const struct {
        TParity parity;
        tcflag_t flags;
    } parities[] = {{paNone, 0}, {paOdd, PARENB | PARODD}, {paEven, PARENB},
        {paMark, PARENB | PARODD | CMSPAR}, {paSpace, PARENB | CMSPAR}};
    for (const auto &p : parities) {
        termios t {};
        t.c_iflag = INPCK | PARMRK | IGNPAR | ICRNL;
        LineSettings s;
        s.parity = p.parity;
        EXPECT_EQ(putLineSettings(t, s, FieldAll), 0u);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), p.flags) << p.parity;
        EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNPAR | ICRNL), 0u) << "no input parity check";
    }
    const struct {
        int bits;
        TStopBits stop;
        tcflag_t size;
        bool cstopb;
        unsigned impossible;
    } formats[] = {{5, sb1_0, CS5, false, 0}, {5, sb1_5, CS5, true, 0}, {5, sb2_0, CS5, true, 0},
        {6, sb1_0, CS6, false, 0}, {7, sb2_0, CS7, true, 0}, {8, sb1_0, CS8, false, 0},
        {8, sb1_5, CS8, true, FieldStopBits}};
    for (const auto &f : formats) {
        termios t {};
        t.c_cflag = CSTOPB;  // what the device had: kept when 1.5 is impossible
        LineSettings s;
        s.dataBits = f.bits;
        s.stopBits = f.stop;
        EXPECT_EQ(putLineSettings(t, s, FieldDataBits | FieldStopBits), f.impossible);
        EXPECT_EQ(t.c_cflag & CSIZE, f.size) << f.bits;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, f.cstopb) << f.bits << " " << f.stop;
    }
    // Fields not asked for stay as they were.
    termios t {};
    t.c_cflag = CS7 | PARENB;
    LineSettings s;
    putLineSettings(t, s, FieldRate);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), tcflag_t(CS7 | PARENB));
}

TEST_F(OpenPortTest, PtyTakesStopBitsAndHasNoParityToRefuse)
{
    port.SetStopBits(sb2_0);
    EXPECT_TRUE(deviceTermios(pty).c_cflag & CSTOPB);
    port.SetStopBits(sb1_0);
    EXPECT_FALSE(deviceTermios(pty).c_cflag & CSTOPB);
    // The pty driver forces 8 bits without parity; on a wire-less device that is no refusal.
    port.SetParity(paEven);
    port.SetDataBits(7);
    for (const auto &d : dialogsSeen.shown) ADD_FAILURE() << d.text.toStdString();
    EXPECT_EQ(port.Parity(), paEven);
    EXPECT_EQ(port.DataBits(), 7);
}

TEST_F(OpenPortTest, OneAndAHalfStopBitsOnlyWithFiveDataBits)
{
    port.SetDataBits(5);
    port.SetStopBits(sb1_5);  // the UART makes 1.5 of the two-stop-bit flag with 5 bits
    EXPECT_TRUE(deviceTermios(pty).c_cflag & CSTOPB);
    EXPECT_TRUE(dialogsSeen.shown.isEmpty());

    port.SetStopBits(sb1_0);
    port.SetDataBits(8);
    dialogsSeen.clear();
    port.SetStopBits(sb1_5);
    // Warned once; the port keeps its previous stop bits, the property the value set.
    ASSERT_EQ(dialogsSeen.shown.size(), 1);
    EXPECT_EQ(dialogsSeen.shown[0].caption, kWarningCaption);
    EXPECT_FALSE(deviceTermios(pty).c_cflag & CSTOPB);
    EXPECT_EQ(port.StopBits(), sb1_5);
}

TEST_F(OpenPortTest, FlowControlReachesTheDevice)
{
    port.SetXonChar(0x21);
    port.SetXoffChar(0x23);
    port.SetComControl(ccSoft);
    termios t = deviceTermios(pty);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
    EXPECT_EQ(t.c_cc[VSTART], 0x21);
    EXPECT_EQ(t.c_cc[VSTOP], 0x23);
    port.SetComControl(ccHard);
    t = deviceTermios(pty);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    port.SetComControl(ccNone);
    t = deviceTermios(pty);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_FALSE(t.c_cflag & CRTSCTS);
}

TEST_F(OpenPortTest, RawBinaryTransfer)
{
    const termios t = deviceTermios(pty);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
}

TEST_F(OpenPortTest, PtyHasNoModemLines)
{
    port.PowerOn();
    EXPECT_TRUE(port.DTR() && port.RTS());
    for (int line = 1; line <= 4; ++line) EXPECT_FALSE(port.GetModemState(line)) << line;
    EXPECT_FALSE(port.CTS() || port.DSR() || port.DCD() || port.Ring());
    port.SendBreak(1);
    EXPECT_TRUE(port.Open());
}

TEST_F(OpenPortTest, ChangingThePortNumberClosesWithoutReopening)
{
    int closes = 0, opens = 0;
    port.OnClose = [&](TCommPort *) { ++closes; };
    port.OnOpen = [&](TCommPort *, int) { ++opens; };
    port.SetComNumber(7);
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opens, 0);
}

TEST_F(OpenPortTest, XoffLimitIsClampedToTheReceiveRing)
{
    port.SetIBuffSize(512);
    port.SetXoffLim(4000);
    EXPECT_EQ(port.XoffLim(), 512);
    port.SetXoffLim(100);
    EXPECT_EQ(port.XoffLim(), 100);
}

}  // namespace

namespace {

// A device that refuses part of the line format: a pty takes no parity. Through the
// wire-less path nothing is put to it and nothing is refused.
TEST(LineSettingsTest, RefusedFieldsAreReportedAndTheRestStays)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LineSettings s;
    s.rate = cbr19200;
    ASSERT_EQ(applyLineSettings(pty.master(), s, FieldAll, false), 0u);
    s.parity = paEven;
    s.rate = cbr57600;
    EXPECT_EQ(applyLineSettings(pty.master(), s, FieldParity | FieldRate, true), unsigned(FieldParity));
    termios t = deviceTermios(pty);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600)) << "what the device can do is taken";
    EXPECT_EQ(applyLineSettings(pty.master(), s, FieldParity | FieldRate, false), 0u);
}

}  // namespace
