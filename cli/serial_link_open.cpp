/*
 * Opens a serial device path for the command-line tool and returns it as a link that feeds
 * received bytes to the request engine. It first probes the path with plain POSIX calls, because
 * only those give the system's own error text. It then configures a TCommPort with the rate, the
 * parity, 8 data bits and 1 stop bit. OwnedPortLink keeps the port and the link that wraps it
 * together, and its destructor closes the port, so deleting the returned link releases both.
 */
#include "cli/serial_link_open.h"

#include "modbus/request_engine.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// A link that owns its port, so the tool can drop both at once.
class OwnedPortLink : public SerialLink
{
public:
    // port_ is declared before link_, so it is already constructed when link_ receives it here.
    OwnedPortLink() : link_(port_) { }
    ~OwnedPortLink() override { port_.ClosePort(); }
    bool isOpen() const override { return link_.isOpen(); }
    bool write(const QByteArray &frame) override { return link_.write(frame); }
    void discardInput() override { link_.discardInput(); }
    TCommPort &port() { return port_; }
    CommPortSerialLink &link() { return link_; }

private:
    TCommPort port_;
    CommPortSerialLink link_;
};
// Why `path` cannot serve as the port, in the system's words; empty when it can. The port
// component itself only says that it failed.
QString portProblem(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY stops the device from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting on modem lines.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        QString text = qt_error_string(e);
        // On a permission error the hint about the dialout group is added to the system text.
        if (e == EACCES || e == EPERM)
            text += QStringLiteral(" (the user needs the right to the port: usually membership of the "
                                   "dialout group, sudo usermod -aG dialout $USER, then log in again)");
        return text;
    }
    QString text;
    if (!::isatty(fd))
        text = QStringLiteral("not a terminal: ") + qt_error_string(ENOTTY);
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        text = QStringLiteral("busy, another program holds the port: ") + qt_error_string(errno);
    ::close(fd);
    return text;
}
}  // namespace

SerialLink *openCliSerialLink(
    const QString &path, int baud, char parity, RequestEngine &engine, QString *error)
{
    TBaudRate rate;
    if (!baudRateFromValue(baud, &rate)) {
        *error = QStringLiteral("unsupported rate %1").arg(baud);
        return nullptr;
    }
    if (const QString problem = portProblem(path); !problem.isEmpty()) {
        *error = problem;
        return nullptr;
    }
    auto *owned = new OwnedPortLink;
    TCommPort &port = owned->port();
    port.setPortName(path);
    port.SetBaudRate(rate);
    port.SetParity(parity == 'E' ? paEven : parity == 'O' ? paOdd : paNone);
    port.SetDataBits(8);
    port.SetStopBits(sb1_0);
    // The delivery callback is installed before the port opens. It holds `engine` by reference, so
    // the engine must outlive the returned link.
    owned->link().deliverTo([&engine](const QByteArray &c) { engine.onSerialData(c); });
    port.OpenPort();
    if (!port.Open()) {
        *error = QStringLiteral("the port cannot be opened (busy, not a terminal or no access)");
        // Deleting the link closes the port through OwnedPortLink's destructor.
        delete owned;
        return nullptr;
    }
    return owned;
}
