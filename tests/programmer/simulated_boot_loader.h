#pragma once
// A boot loader behind the HidDevice seam: answers the programmer's reports the way the
// controller does, with scriptable deviations (repeat, wait, next, reset expected, start
// over, done, FLASH error, silence, write failures, unplugging) and a settings description
// to serve. A write whose header names the settings value as its start address stores its
// data as the new settings description, as the controller does.
#include "programmer/hid_device.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QVector>
#include <QWaitCondition>

class SimulatedBootLoader : public HidDevice
{
public:
    struct Reply {
        int number = 0;
        int code = 0;
        QByteArray tail;   // bytes from byte 4 on
        bool raw = false;  // send `tail` as the whole report after byte 0
    };

    explicit SimulatedBootLoader(int reportSize = 64);

    // --- set-up (before a transfer starts) ---
    QVector<HidDeviceInfo> devices;  // what enumerate() lists
    bool enumerateFails = false;
    bool openFails = false;
    int failWriteNumber = -1;        // the write with this 0-based index fails
    int unplugAtPacket = -1;         // the device vanishes when data packet N is written
    bool silent = false;             // never answers
    int replyDelayMs = 0;            // each answer arrives this late
    QByteArray settingsDescription;  // served to settings reads
    quint32 settingsValue = 0x08001C00;
    int settingsChunk = 60;             // description bytes per settings reply
    int settingsAnnouncedPackets = -1;  // -1: as many as the description needs

    // Replies to the `arrival`-th (1-based) arrival of packet `number` instead of the usual.
    void on(int number, int arrival, const QVector<Reply> &replies);

    // --- what the programmer did ---
    QVector<QByteArray> writes() const;
    QVector<int> packetNumbers() const;  // numbers of the firmware/settings-write packets
    int settingsRequests() const;        // settings read requests received
    int reads() const;
    int opens() const;
    QString openedPath() const;

    // --- HidDevice ---
    std::optional<QVector<HidDeviceInfo>> enumerate() override;
    bool open(const QString &path) override;
    void close() override;
    bool isOpen() const override;
    bool writeReport(const quint8 *data, int size) override;
    int readReport(quint8 *data, int size, int timeoutMs) override;

private:
    QVector<Reply> usualReplies(const QByteArray &report);

    int reportSize_;
    mutable QMutex mutex_;
    QWaitCondition arrived_;
    QQueue<Reply> pending_;
    QHash<QPair<int, int>, QVector<Reply>> script_;
    QHash<int, int> arrivals_;
    QVector<QByteArray> writes_;
    QString openPath_;
    bool open_ = false;
    int opens_ = 0;
    int reads_ = 0;
    int announcedCount_ = 0;      // from the last header packet
    int settingsNext_ = 0;        // next settings data reply
    bool settingsWrite_ = false;  // the write under way goes to the settings
    QByteArray written_;          // its data so far
};
