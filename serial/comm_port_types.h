#pragma once
// Enumerations of the serial port component; the order of each is its stored value.
#include <cstdint>

enum TBaudRate : int {
    cbr110,
    cbr300,
    cbr600,
    cbr1200,
    cbr2400,
    cbr4800,
    cbr9600,
    cbr14400,
    cbr19200,
    cbr38400,
    cbr56000,
    cbr57600,
    cbr115200,
    cbr128000,
    cbr256000
};
constexpr int kBaudRateCount = cbr256000 + 1;

enum TParity : int { paNone, paOdd, paEven, paMark, paSpace };
enum TStopBits : int { sb1_0, sb1_5, sb2_0 };
enum TComControl : int { ccNone, ccSoft, ccHard };

enum TEventState : int { evRxChar, evRxEventChar, evTxEmpty, evCTS, evDSR, evRlsd, evBreak, evError, evRing };
// Set of TEventState: member i is bit 2^i, as the line-event mask of the port.
using TEventStates = unsigned;
constexpr TEventStates eventBit(TEventState e)
{
    return 1u << static_cast<int>(e);
}
constexpr TEventStates kAllEvents = (1u << (evRing + 1)) - 1;
constexpr TEventStates kDefaultMonitorEvents = kAllEvents & ~eventBit(evRxEventChar);

// The port rate of a TBaudRate (the number in its name).
int baudRateValue(TBaudRate rate);
// The TBaudRate of a rate number; false when the number is not one of them.
bool baudRateFromValue(int value, TBaudRate *rate);
