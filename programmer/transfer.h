#pragma once
// One transfer with the boot loader: numbered output reports, one input report after each,
// the device steering with the packet number and an event code in every reply.
#include "programmer/hid_device.h"
#include "programmer/packet_image.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <functional>

enum class TransferKind { FirmwareWrite, SettingsRead, SettingsWrite };

// Event codes of the replies.
enum : int {
    kCodeRepeat = 1,
    kCodeWait = 2,
    kCodeNext = 3,
    kCodeResetExpected = 4,
    kCodeRepeat2 = 5,
    kCodeStartOver = 6,
    kCodeDone = 7,
    kCodeFlashError = 100,
    kCodeSettingsComplete = 1001,  // our own: the last settings packet has arrived
};

struct TransferTiming {
    int delayAfterWriteMs = 0;  // DelayBetweenPacketsTime
    int delayAfterReadMs = 0;   // DelayBetweenIncomingPacketsTime
    int maxEvents = 100;        // MaxNumberOfSerialEvents
    int ioTimeoutMs = 1000;     // wait for each read
};

struct TransferJob {
    TransferKind kind = TransferKind::FirmwareWrite;
    PacketImage image;    // firmware or settings image (not used by a settings read)
    int reportSize = 64;  // PaketDataLength + 4
    TransferTiming timing;
};

enum class TransferEnd {
    Stopped,  // the window closed
    FirstWriteFailed,
    WriteFailed,
    TimeoutLimit,
    FlashError,
    ResetExpected,
    Complete,      // code 7
    SettingsRead,  // the whole settings description has arrived
};

struct TransferResult {
    TransferEnd end = TransferEnd::Stopped;
    QByteArray settings;        // settings read: the description
    quint32 settingsValue = 0;  // settings read: value from the header reply
    quint16 settingsPacketCount = 0;
};

class Transfer
{
public:
    static constexpr int kSettingsCapacity = 1024;
    static constexpr int kMaxReport = 256;

    Transfer(HidDevice &device, const TransferJob &job);

    // Runs until the transfer ends or `stop` is set. `progress` gets 0..100.
    TransferResult run(const std::atomic<bool> &stop, const std::function<void(int)> &progress);

private:
    bool sendPacket(int number);
    void decodeReply();
    void sleepMs(int ms, const std::atomic<bool> &stop);

    HidDevice &dev_;
    TransferJob job_;
    bool settingsRead_;
    int reportSize_;
    std::array<quint8, kMaxReport> out_ {};
    std::array<quint8, kMaxReport> in_ {};
    int currentPacket_ = 0;
    int packetCount_ = 0;
    int replyNumber_ = 0, replyCode_ = 0, prevNumber_ = 0, prevCode_ = 0;
    int repeated_ = 0;
    bool firstRequest_ = true;
    TransferResult result_;
};
