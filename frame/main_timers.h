#pragma once
// The main window's three timers (Timer1, Timer2, TimerAlarmSignaling), found by objectName:
// surveys and selections switch them off and on together.
class QTimer;
class QWidget;

struct MainTimers {
    explicit MainTimers(QWidget *mainWindow);
    void stopAll() const;
    void startAll() const;

    QTimer *timer1 = nullptr;
    QTimer *timer2 = nullptr;
    QTimer *alarm = nullptr;
};
