#pragma once
// Applying the component's line format and flow control to a terminal device.
#include "serial/comm_port_types.h"

#include <termios.h>

#include <cstdint>

struct LineSettings {
    TBaudRate rate = cbr9600;
    TParity parity = paNone;
    TStopBits stopBits = sb1_0;
    int dataBits = 8;
    TComControl control = ccNone;
    uint8_t xonChar = 17;
    uint8_t xoffChar = 19;
};

enum LineField : unsigned {
    FieldRate = 1u << 0,
    FieldParity = 1u << 1,
    FieldStopBits = 1u << 2,
    FieldDataBits = 1u << 3,
    FieldControl = 1u << 4,  // flow control and the XON/XOFF characters
    FieldAll = (1u << 5) - 1
};

// Puts raw binary transfer (receiver on, modem lines not a reason to hang up, no input
// parity check) and the given fields into `t`. Returns the fields that cannot be expressed:
// 1.5 stop bits exist only with 5 data bits; such a field keeps its value in `t`. A rate
// without a termios constant is left to setCustomBaudRate and is not touched here.
unsigned putLineSettings(termios &t, const LineSettings &s, unsigned fields);

// Reads the device's settings, puts the given fields into them and writes them back.
// Returns the fields the device refused; those keep the device's previous value. A device
// without a wire (a pty) has no line format: character size and parity are not put to it.
unsigned applyLineSettings(int fd, const LineSettings &s, unsigned fields, bool hasLineFormat);
