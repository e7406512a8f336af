/*
 * Maps each TBaudRate to its rate number through a table indexed by the enumeration's stored
 * value, and back by linear search; an out-of-range value gives 0.
 */
#include "serial/comm_port_types.h"

namespace {
constexpr int kRates[kBaudRateCount] = {
    110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
}

int baudRateValue(TBaudRate rate)
{
    const int i = static_cast<int>(rate);
    return i >= 0 && i < kBaudRateCount ? kRates[i] : 0;
}

bool baudRateFromValue(int value, TBaudRate *rate)
{
    for (int i = 0; i < kBaudRateCount; ++i) {
        if (kRates[i] == value) {
            *rate = static_cast<TBaudRate>(i);
            return true;
        }
    }
    return false;
}
