#pragma once
// The frame every device operation shares: a silent return when the selected device's link
// is busy (or the program is closing), both busy flags held for the whole operation, the
// "Идет ..." status text unless quiet, requests through the engine, the closing log lines
// and "Закончен..." status, and the flags released on every way out.
//
//   DeviceOperation op(engine, quiet, "Идет получение данных ...");
//   if (!op.started() || !op.request(CmdReadSignalization, address)) return;
//   ... show the decoded data ...
//   op.finish("Чтение данных ... выполнено успешно.", "Закончено получение данных ...");
#include "modbus/request_engine.h"

#include <QByteArray>
#include <QString>

class DeviceOperation
{
public:
    DeviceOperation(RequestEngine &engine, bool quiet, const QString &runningStatus = QString());
    ~DeviceOperation();
    DeviceOperation(const DeviceOperation &) = delete;
    DeviceOperation &operator=(const DeviceOperation &) = delete;

    bool started() const { return started_; }
    bool quiet() const { return quiet_; }
    RequestEngine &engine() { return engine_; }

    // One request of a command-table row on the selected device's link.
    bool request(int commandType, int address, const QByteArray &data = QByteArray());
    // One request of a frame built by the caller.
    bool send(int commandType, const QByteArray &frame);

    // Success: releases the flags, shows `statusText` (button-face colour) unless quiet and
    // writes "Время и дата: ...", `logText` and an empty line.
    void finish(const QString &logText, const QString &statusText);
    // Failure found by the caller (the engine reports its own): red status unless quiet.
    void fail(const QString &redStatusText);
    // Releases both busy flags now (the destructor does it otherwise). A closing program keeps
    // them set, as the engine does.
    void release();

private:
    void status(const QString &text, bool red);

    RequestEngine &engine_;
    bool quiet_;
    bool started_ = false;
    bool released_ = false;
};
