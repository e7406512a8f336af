// The progress windows' one pause: the program's close ends it, a break does not.
#include "frame/display_pause.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(DisplayPause, TheCloseEndsItAndABreakDoesNot)
{
    struct Case {
        const char *what;
        int pauseMs;
        int markerMs;  // a timer that fires before the pause ends, unless something ends it first
        bool close;    // else a break
        bool markerFirst;
    };
    const Case cases[] = {
        // A pause far beyond the test: only the close can have ended it before the marker.
        {"close", 40000, 20000, true, false},
        {"break", 300, 150, false, true},
    };
    for (const Case &c : cases) {
        ExchangeLog log;
        RequestEngine engine(log);
        QTimer::singleShot(20, &engine, [&] { c.close ? engine.setClosing() : engine.requestBreak(); });
        bool marker = false;
        QTimer::singleShot(c.markerMs, &engine, [&] { marker = true; });
        displayPause(engine, c.pauseMs);
        EXPECT_EQ(marker, c.markerFirst) << c.what;
    }
}

}  // namespace
