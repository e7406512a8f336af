/*
 * Wraps one RequestEngine and its ExchangeLog for a single run. The constructor sets the log and
 * the retry settings from the options. open() attaches either a serial link or a TCP socket and
 * must succeed before requests are made. failure() turns the engine's last failure into a reported
 * error and exit status. The destructor detaches the serial link from the engine while serial_ is
 * still alive.
 */
#include "cli/cli_session.h"

#include "cli/cli_actions.h"
#include "cli/serial_link_open.h"

#include <cstdio>

// o_ keeps a reference, so the options must outlive the session; log_ is declared before engine_
// and is therefore built before the engine receives it.
CliSession::CliSession(const CliOptions &o) : o_(o), engine_(log_)
{
    log_.isWriteProtocolChecked = true;
    // Five lines per exchange: only when asked for (-v); the file (--log) gets them all.
    log_.isShowProtocolOnScreenChecked = o.verbosity == CliOutput::Verbosity::Verbose;
    log_.onScreenLine = [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    engine_.setBatchOperationActive(false);
    engine_.setRespondWaitingTimeout(o.timeout);
    engine_.setNumberOfTryouts(o.tries);
}

CliSession::~CliSession()
{
    engine_.setSerialLink(nullptr);
}

int CliSession::open(const CliOutput &out)
{
    log_.setProtectedFiles(workingDatabaseFiles(o_));
    // The log file is opened as an existing file first and created only if that fails; if both
    // fail, the run ends with a log error carrying the log's own text.
    if (!o_.logPath.isEmpty() && !log_.openExisting(o_.logPath) && !log_.create(o_.logPath))
        return out.fail(CliError::kLog,
            QStringLiteral("cannot open the log file ") + o_.logPath + ": " + log_.errorString());
    // A serial path takes precedence: when --serial is given, --tcp is not used.
    if (!o_.serialPath.isEmpty()) {
        engine_.setUseTcp(false);
        QString error;
        serial_.reset(openCliSerialLink(o_.serialPath, o_.baud, o_.parity, engine_, &error));
        if (!serial_)
            return out.fail(CliError::kPort, QStringLiteral("cannot open ") + o_.serialPath + ": " + error);
        // The engine gets a raw pointer to serial_, which is why the destructor clears it before
        // serial_ is destroyed.
        engine_.setSerialLink(serial_.get());
        return 0;
    }
    engine_.setUseTcp(true);
    // Connecting waits as long as a request waits for its reply.
    if (!engine_.connectSocket(o_.host, o_.port, o_.timeout))
        return out.fail(CliError::kNoConnection,
            QStringLiteral("no connection to %1:%2: %3")
                .arg(o_.host)
                .arg(o_.port)
                .arg(engine_.tcpClient()->errorString()));
    return 0;
}

int CliSession::failure(const CliOutput &out, const QString &step)
{
    const QString before = step.isEmpty() ? QString() : step + QStringLiteral(": ");
    switch (engine_.lastFailure()) {
    case RequestFailure::NotConnected:
        return out.fail(
            CliError::kClosed, before + QStringLiteral("the connection was closed by the device"));
    case RequestFailure::Closed:
        return out.fail(CliError::kClosed, before + QStringLiteral("the link closed during the request"));
    case RequestFailure::Interrupted:
        return out.fail(CliError::kInterrupted, before + QStringLiteral("the request was interrupted"));
    case RequestFailure::Exception: {
        const int code = engine_.lastExceptionCode();
        QString text = exceptionCodeText(code).trimmed();
        // When the exception table has no text for the code, a text with only the number is used.
        if (text.isEmpty()) text = QStringLiteral("Код ошибки = %1.").arg(code);
        // The code is also added to the JSON error object as exception_code.
        return out.fail(CliError::kException,
            before + QStringLiteral("the device answered with exception code %1: %2").arg(code).arg(text), 1,
            {{QStringLiteral("exception_code"), code}});
    }
    case RequestFailure::Rejected:
        return out.fail(CliError::kRejected,
            before + QStringLiteral("the reply was rejected: ") + engine_.lastRejectReason());
    // Any other failure, a timeout after all tries included, is reported as no reply, e.g. "3
    // tries of 2000 ms" with the default options.
    default:
        return out.fail(CliError::kNoReply,
            before +
                QStringLiteral("no reply from the device (%1 tries of %2 ms)").arg(o_.tries).arg(o_.timeout));
    }
}
