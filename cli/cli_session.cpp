#include "cli/cli_session.h"

#include "cli/serial_link_open.h"

#include <cstdio>

CliSession::CliSession(const CliOptions &o) : o_(o), engine_(log_)
{
    log_.isWriteProtocolChecked = true;
    log_.isShowProtocolOnScreenChecked = true;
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
    if (!o_.logPath.isEmpty() && !log_.openExisting(o_.logPath) && !log_.create(o_.logPath))
        return out.fail(QStringLiteral("log"),
            QStringLiteral("cannot open the log file ") + o_.logPath + ": " + log_.errorString());
    if (!o_.serialPath.isEmpty()) {
        engine_.setUseTcp(false);
        QString error;
        serial_.reset(openCliSerialLink(o_.serialPath, o_.baud, o_.parity, engine_, &error));
        if (!serial_)
            return out.fail(
                QStringLiteral("port"), QStringLiteral("cannot open ") + o_.serialPath + ": " + error);
        engine_.setSerialLink(serial_.get());
        return 0;
    }
    engine_.setUseTcp(true);
    if (!engine_.connectSocket(o_.host, o_.port, o_.timeout))
        return out.fail(QStringLiteral("no-connection"),
            QStringLiteral("no connection to %1:%2: %3")
                .arg(o_.host)
                .arg(o_.port)
                .arg(engine_.tcpClient()->errorString()));
    return 0;
}

int CliSession::failure(const CliOutput &out)
{
    switch (engine_.lastFailure()) {
    case RequestFailure::NotConnected:
        return out.fail(QStringLiteral("closed"), QStringLiteral("the connection was closed by the device"));
    case RequestFailure::Closed:
        return out.fail(QStringLiteral("closed"), QStringLiteral("the link closed during the request"));
    case RequestFailure::Interrupted:
        return out.fail(QStringLiteral("interrupted"), QStringLiteral("the request was interrupted"));
    case RequestFailure::Exception: {
        const int code = engine_.lastExceptionCode();
        QString text = exceptionCodeText(code).trimmed();
        if (text.isEmpty()) text = QStringLiteral("Код ошибки = %1.").arg(code);
        return out.fail(QStringLiteral("exception"),
            QStringLiteral("the device answered with exception code %1: %2").arg(code).arg(text));
    }
    case RequestFailure::Rejected:
        return out.fail(QStringLiteral("rejected"),
            QStringLiteral("the reply was rejected: ") + engine_.lastRejectReason());
    default:
        return out.fail(QStringLiteral("no-reply"),
            QStringLiteral("no reply from the device (%1 tries of %2 ms)").arg(o_.tries).arg(o_.timeout));
    }
}
