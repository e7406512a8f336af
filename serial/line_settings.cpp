/*
 * Turns LineSettings into termios flags and applies them to a terminal device, then rereads the
 * device to learn which fields it refused. putLineSettings only edits a termios copy, while
 * applyLineSettings wraps it with tcgetattr, tcsetattr and a field-by-field comparison. Table
 * rates without a termios constant (14400, 56000, 128000, 256000) are left out of the copy and set
 * afterwards through setCustomBaudRate.
 */
#include "serial/line_settings.h"

#include "serial/custom_baud_rate.h"

namespace {
// True only for rates with a B constant; any other rate, such as 14400, leaves the speed in the
// termios copy as it was.
bool standardSpeed(int rate, speed_t *code)
{
    switch (rate) {
    case 110:
        *code = B110;
        return true;
    case 300:
        *code = B300;
        return true;
    case 600:
        *code = B600;
        return true;
    case 1200:
        *code = B1200;
        return true;
    case 2400:
        *code = B2400;
        return true;
    case 4800:
        *code = B4800;
        return true;
    case 9600:
        *code = B9600;
        return true;
    case 19200:
        *code = B19200;
        return true;
    case 38400:
        *code = B38400;
        return true;
    case 57600:
        *code = B57600;
        return true;
    case 115200:
        *code = B115200;
        return true;
    default:
        return false;
    }
}

// Every value other than 5, 6 or 7 maps to CS8.
tcflag_t sizeFlag(int dataBits)
{
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Cleared together before the new parity is set, so that going from mark to even, for example,
// does not leave CMSPAR behind.
constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;

tcflag_t parityFlags(TParity p)
{
    switch (p) {
    case paOdd:
        return PARENB | PARODD;
    case paEven:
        return PARENB;
    case paMark:
        // CMSPAR fixes the parity bit: with PARODD it is always 1 (mark), without PARODD always 0
        // (space).
        return PARENB | CMSPAR | PARODD;
    case paSpace:
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}
}  // namespace

unsigned putLineSettings(termios &t, const LineSettings &s, unsigned fields)
{
    unsigned impossible = 0;
    t.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | INPCK | IGNPAR | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CREAD | CLOCAL;
    // VMIN 1 with VTIME 0 makes a read return as soon as one byte is there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    if (fields & FieldControl) {
        t.c_iflag &= ~(IXON | IXOFF);
        t.c_cflag &= ~CRTSCTS;
        if (s.control == ccSoft) t.c_iflag |= IXON | IXOFF;
        if (s.control == ccHard) t.c_cflag |= CRTSCTS;
        t.c_cc[VSTART] = s.xonChar;
        t.c_cc[VSTOP] = s.xoffChar;
    }
    speed_t code;
    if ((fields & FieldRate) && standardSpeed(baudRateValue(s.rate), &code)) {
        cfsetispeed(&t, code);
        cfsetospeed(&t, code);
    }
    if (fields & FieldParity) {
        t.c_cflag &= ~kParityFlags;
        t.c_cflag |= parityFlags(s.parity);
    }
    if (fields & FieldDataBits) {
        t.c_cflag &= ~CSIZE;
        t.c_cflag |= sizeFlag(s.dataBits);
    }
    if (fields & FieldStopBits) {
        // With five data bits a UART takes the two-stop-bit flag as 1.5.
        if (s.stopBits == sb1_5 && s.dataBits != 5) {
            // The stop-bit flag in t keeps its earlier value, so the later comparison finds no
            // difference; the caller learns of the refusal only through this return value.
            impossible |= FieldStopBits;
        } else {
            t.c_cflag &= ~CSTOPB;
            if (s.stopBits != sb1_0) t.c_cflag |= CSTOPB;
        }
    }
    return impossible;
}

unsigned applyLineSettings(int fd, const LineSettings &s, unsigned fields, bool hasLineFormat)
{
    // A pty keeps 8 bits without parity and rejects the whole call for anything else.
    if (!hasLineFormat) fields &= ~(FieldParity | FieldDataBits);
    termios t;
    // When the settings cannot be read, every requested field counts as refused.
    if (tcgetattr(fd, &t) != 0) return fields;
    unsigned refused = putLineSettings(t, s, fields);
    // The call may take part of the settings and fail, or succeed having taken only part:
    // either way, compare what the device kept.
    (void)tcsetattr(fd, TCSANOW, &t);
    termios now;
    if (tcgetattr(fd, &now) != 0) return fields;
    // Only the masked bits are compared; for example, even parity asked for and none kept by the
    // device sets FieldParity.
    if ((fields & FieldParity) && (now.c_cflag & kParityFlags) != (t.c_cflag & kParityFlags))
        refused |= FieldParity;
    if ((fields & FieldDataBits) && (now.c_cflag & CSIZE) != (t.c_cflag & CSIZE)) refused |= FieldDataBits;
    if ((fields & FieldStopBits) && (now.c_cflag & CSTOPB) != (t.c_cflag & CSTOPB)) refused |= FieldStopBits;
    // Only CRTSCTS is compared here; the software flow flags and the XON/XOFF characters are not
    // checked.
    if ((fields & FieldControl) && (now.c_cflag & CRTSCTS) != (t.c_cflag & CRTSCTS)) refused |= FieldControl;
    if (fields & FieldRate) {
        const int rate = baudRateValue(s.rate);
        speed_t code;
        if (standardSpeed(rate, &code)) {
            if (cfgetospeed(&now) != code) refused |= FieldRate;
        } else if (!setCustomBaudRate(fd, rate)) {
            refused |= FieldRate;
        }
    }
    return refused;
}
