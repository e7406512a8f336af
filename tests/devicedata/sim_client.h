#pragma once
// A small blocking Modbus TCP client built from our own frame builders, for the simulator
// started by tests/support/sim_child.h.
#include "modbus/frames.h"
#include "tests/support/sim_child.h"

#include <QByteArray>
#include <QTcpSocket>

#include <cstdint>

class ModbusTcpTestClient
{
public:
    bool connectTo(int port)
    {
        socket_.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        return socket_.waitForConnected(3000);
    }

    // The whole reply to a read of `count` registers from `start`; empty on failure.
    QByteArray read(int start, int count)
    {
        uint8_t frame[kMaxFrameLength];
        const int n = BuildTcpReadRequest(frame, 1, 3, start, count);
        return exchange(QByteArray(reinterpret_cast<const char *>(frame), n));
    }

    // Writes registers from `start` (data holds their values, high byte first).
    QByteArray write(int start, const QByteArray &data)
    {
        uint8_t frame[kMaxFrameLength];
        const int n = BuildTcpWriteRequest(
            frame, 1, 16, start, int(data.size() / 2), reinterpret_cast<const uint8_t *>(data.constData()));
        return exchange(QByteArray(reinterpret_cast<const char *>(frame), n));
    }

    QByteArray writeRegister(int reg, uint16_t value)
    {
        QByteArray data(2, '\0');
        data[0] = char(value >> 8);
        data[1] = char(value & 0xFF);
        return write(reg, data);
    }

private:
    QByteArray exchange(const QByteArray &request)
    {
        socket_.write(request);
        if (!socket_.waitForBytesWritten(3000)) return QByteArray();
        QByteArray reply;
        // The 6-byte header gives the length of the rest.
        while (reply.size() < 6 || reply.size() < 6 + (uint8_t(reply[4]) << 8 | uint8_t(reply[5]))) {
            if (!socket_.waitForReadyRead(3000)) return QByteArray();
            reply += socket_.readAll();
        }
        return reply;
    }

    QTcpSocket socket_;
};
