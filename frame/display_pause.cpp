#include "frame/display_pause.h"

#include "modbus/request_engine.h"

#include <QEventLoop>
#include <QTimer>

void displayPause(RequestEngine &engine, int ms)
{
    if (ms <= 0 || engine.isClosing()) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // A break does not end it: the cancelled download's last label is read all the same.
    QObject::connect(&engine, &RequestEngine::wake, &loop, [&] {
        if (engine.isClosing()) loop.quit();
    });
    loop.exec();
}
