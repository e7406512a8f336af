/*
 * Looks up the three timers by objectName once, at construction; any not found stays null and is
 * skipped by stopAll and startAll, which restart each at its own interval.
 */
#include "frame/main_timers.h"

#include <QTimer>
#include <QWidget>

MainTimers::MainTimers(QWidget *mainWindow)
    : timer1(mainWindow->findChild<QTimer *>(QStringLiteral("Timer1"))),
      timer2(mainWindow->findChild<QTimer *>(QStringLiteral("Timer2"))),
      alarm(mainWindow->findChild<QTimer *>(QStringLiteral("TimerAlarmSignaling")))
{ }

void MainTimers::stopAll() const
{
    for (QTimer *t : {timer1, timer2, alarm})
        if (t) t->stop();
}

void MainTimers::startAll() const
{
    for (QTimer *t : {timer1, timer2, alarm})
        if (t) t->start();
}
