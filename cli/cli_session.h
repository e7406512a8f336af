#pragma once
// The engine of one ktzrpn-cli run on the link the options name (TCP client or serial port),
// with its exchange log on standard error and, with --log, in a file.
#include "cli/cli_options.h"
#include "common/cli_output.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include <memory>

class CliSession
{
public:
    explicit CliSession(const CliOptions &o);
    ~CliSession();
    // Opens the log and the link; on failure reports it and returns its exit status (else 0).
    int open(const CliOutput &out);
    RequestEngine &engine() { return engine_; }
    bool tcp() const { return serial_ == nullptr; }
    // Reports why the last request failed, after `step` when given; returns the exit status.
    int failure(const CliOutput &out, const QString &step = QString());

private:
    const CliOptions &o_;
    ExchangeLog log_;
    RequestEngine engine_;
    std::unique_ptr<SerialLink> serial_;
};
