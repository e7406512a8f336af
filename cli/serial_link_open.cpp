#include "cli/serial_link_open.h"

#include "modbus/request_engine.h"
#include "serial/comm_port.h"
#include "serial/comm_port_serial_link.h"

#include <QFileInfo>

namespace {
// A link that owns its port, so the tool can drop both at once.
class OwnedPortLink : public SerialLink
{
public:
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
}  // namespace

SerialLink *openCliSerialLink(
    const QString &path, int baud, char parity, RequestEngine &engine, QString *error)
{
    TBaudRate rate;
    if (!baudRateFromValue(baud, &rate)) {
        *error = QStringLiteral("unsupported rate %1").arg(baud);
        return nullptr;
    }
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("no such device");
        return nullptr;
    }
    auto *owned = new OwnedPortLink;
    TCommPort &port = owned->port();
    port.setPortName(path);
    port.SetBaudRate(rate);
    port.SetParity(parity == 'E' ? paEven : parity == 'O' ? paOdd : paNone);
    port.SetDataBits(8);
    port.SetStopBits(sb1_0);
    owned->link().deliverTo([&engine](const QByteArray &c) { engine.onSerialData(c); });
    port.OpenPort();
    if (!port.Open()) {
        *error = QStringLiteral("the port cannot be opened (busy, not a terminal or no access)");
        delete owned;
        return nullptr;
    }
    return owned;
}
