/*
 * Runs one exchange with the boot loader over a HID device. run sends packet 0, then loops: it
 * reads one input report, decodeReply turns it into a packet number and event code, and run
 * answers with the packet that code asks for. sendPacket and decodeReply share the out_ and in_
 * buffers and the current, previous and repeat-count reply state, so decodeReply must follow each
 * successful read. A settings read has no image: its packet count comes from the device's header
 * reply, and decodeReply turns the last data packet into the internal completion code.
 */
#include "programmer/transfer.h"

#include <QThread>

#include <algorithm>
#include <cstring>

// The report size is clamped so that the 4 header bytes and at least one data byte fit in out_ and
// in_; for example, 300 becomes 256.
Transfer::Transfer(HidDevice &device, const TransferJob &job)
    : dev_(device),
      job_(job),
      settingsRead_(job.kind == TransferKind::SettingsRead),
      reportSize_(std::clamp(job.reportSize, 5, kMaxReport)),
      packetCount_(job.kind == TransferKind::SettingsRead ? 0 : job.image.PacketCount)
{
    // With maxEvents 0, the check repeated_ == maxEvents would hold for every fresh reply and
    // force every reply into a request for the next packet.
    if (job_.timing.maxEvents < 1) job_.timing.maxEvents = 1;
}

bool Transfer::sendPacket(int number)
{
    // The buffer is not cleared between packets: bytes a packet does not write keep what
    // an earlier one put there, as the boot loader has always seen them.
    out_[0] = 0;
    if (settingsRead_) {
        out_[1] = 0xFF;
        out_[2] = 0xFF;
        // Only the first settings request carries 1; firstRequest_ is cleared after any send,
        // including packet 0.
        out_[3] = firstRequest_ ? 1 : 2;
    } else if (number == 0) {
        // Header example: start address 0x08004000 goes out as bytes 08 00 40 00 in positions
        // 3..6, and the packet count goes into bytes 7..8.
        const quint32 a = job_.image.StartAddress;
        out_[1] = 0;
        out_[2] = 0;
        out_[3] = static_cast<quint8>(a >> 24);
        out_[4] = static_cast<quint8>(a >> 16);
        out_[5] = static_cast<quint8>(a >> 8);
        out_[6] = static_cast<quint8>(a);
        out_[7] = static_cast<quint8>(packetCount_ >> 8);
        out_[8] = static_cast<quint8>(packetCount_);
    } else {
        // The data is capped to the room after the 4 header bytes, so a 64-byte report carries at
        // most 60 bytes; the full report is written whatever the length.
        const int len = std::min(job_.image.packetLength(number), reportSize_ - 4);
        out_[1] = static_cast<quint8>(number >> 8);
        out_[2] = static_cast<quint8>(number);
        out_[3] = static_cast<quint8>(len);
        if (len > 0) std::memcpy(out_.data() + 4, job_.image.packetData(number), static_cast<size_t>(len));
    }
    firstRequest_ = false;
    return dev_.writeReport(out_.data(), reportSize_);
}

void Transfer::decodeReply()
{
    prevNumber_ = replyNumber_;
    prevCode_ = replyCode_;
    replyNumber_ = in_[1] * 256 + in_[2];
    replyCode_ = in_[3];
    // run zeroes in_ before each read, so a short or blank report decodes as number 0 and code 0.
    if (replyNumber_ == 0 && replyCode_ == 0) {  // an empty report counts as a repeat
        ++repeated_;
        return;
    }
    if (settingsRead_) {
        // In the header reply, byte 3 is also the top byte of the value, so the code is replaced
        // rather than read from it.
        if (replyNumber_ == 0xFFFF) {
            result_.settingsValue = static_cast<quint32>(in_[3]) << 24 | static_cast<quint32>(in_[4]) << 16 |
                static_cast<quint32>(in_[5]) << 8 | in_[6];
            result_.settingsPacketCount = static_cast<quint16>(in_[7] * 256 + in_[8]);
            packetCount_ = result_.settingsPacketCount;
            result_.settings.clear();
            // A description of no packets is complete at once.
            replyCode_ = packetCount_ == 0 ? kCodeSettingsComplete : kCodeNext;
        } else if (replyNumber_ == currentPacket_) {
            // The payload is clipped to the report and to the room left under kSettingsCapacity;
            // once 1024 bytes are held, further data appends nothing.
            const int len = std::min<int>(in_[3], reportSize_ - 4);
            const int room = kSettingsCapacity - static_cast<int>(result_.settings.size());
            result_.settings.append(reinterpret_cast<const char *>(in_.data() + 4), std::clamp(len, 0, room));
            replyCode_ = replyNumber_ == packetCount_ ? kCodeSettingsComplete : kCodeNext;
        }
    }
    // This counts identical consecutive replies; any change resets the count to 0.
    repeated_ = replyNumber_ == prevNumber_ && replyCode_ == prevCode_ ? repeated_ + 1 : 0;
}

void Transfer::sleepMs(int ms, const std::atomic<bool> &stop)
{
    while (ms > 0 && !stop) {
        // Sleeping in slices of at most 50 ms lets a stop take effect quickly; for example, 120 ms
        // runs as 50, 50 and 20.
        const int step = std::min(ms, 50);
        QThread::msleep(static_cast<unsigned long>(step));
        ms -= step;
    }
}

TransferResult Transfer::run(const std::atomic<bool> &stop, const std::function<void(int)> &progress)
{
    const TransferTiming &t = job_.timing;
    auto report = [&](int percent) {
        if (progress) progress(percent);
    };
    auto finish = [&](TransferEnd end) {
        result_.end = end;
        return result_;
    };

    report(0);
    currentPacket_ = 0;
    int timeouts = 0;
    repeated_ = 0;
    if (!sendPacket(0)) return finish(TransferEnd::FirstWriteFailed);
    sleepMs(t.delayAfterWriteMs, stop);

    while (!stop) {
        std::memset(in_.data(), 0, in_.size());
        const int got = dev_.readReport(in_.data(), reportSize_, t.ioTimeoutMs);
        sleepMs(t.delayAfterReadMs, stop);
        if (got <= 0) {
            // A time-out; a read error (device gone) counts the same way.
            if (++timeouts >= t.maxEvents) return finish(TransferEnd::TimeoutLimit);
            // The extra pause after a read error keeps a vanished device from making the loop
            // spin.
            if (got < 0) sleepMs(10, stop);
            continue;
        }
        timeouts = 0;
        decodeReply();
        int number = replyNumber_, code = replyCode_;
        // The override fires only when the count equals maxEvents exactly, so a long run of
        // repeats forces one step, not one per reply.
        if (repeated_ == t.maxEvents) {  // the device keeps saying the same: move on
            number = currentPacket_;
            code = kCodeNext;
        }
        const bool header = settingsRead_ && number == 0xFFFF;
        // Replies about other packets are ignored, except the settings header, which is numbered
        // 0xFFFF.
        if (number != currentPacket_ && !header) continue;

        bool send = false;
        switch (code) {
        case kCodeRepeat:
        case kCodeRepeat2:
            send = true;
            break;
        case kCodeNext: {
            // A settings read advances from its own counter, because the header's number is
            // 0xFFFF; a write follows the device's number.
            const int next = settingsRead_ ? currentPacket_ + 1 : number + 1;
            // A Next on the last firmware packet sends nothing more; the device must then send
            // Done.
            if (next > packetCount_ && !settingsRead_) break;  // nothing beyond the image
            currentPacket_ = next;
            if (packetCount_ > 0)
                report(std::min(100, (currentPacket_ * 100 + packetCount_ - 1) / packetCount_));
            send = !settingsRead_ || currentPacket_ <= packetCount_;
            break;
        }
        case kCodeResetExpected:
            return finish(TransferEnd::ResetExpected);
        case kCodeStartOver:
            // Starting over resends the header packet 0.
            currentPacket_ = 0;
            send = true;
            break;
        case kCodeDone:
            return finish(TransferEnd::Complete);
        case kCodeFlashError:
            return finish(TransferEnd::FlashError);
        case kCodeSettingsComplete:
            if (settingsRead_) return finish(TransferEnd::SettingsRead);
            break;
        default:
            break;  // wait and unknown codes: read again
        }
        if (send) {
            if (!sendPacket(currentPacket_)) return finish(TransferEnd::WriteFailed);
            sleepMs(t.delayAfterWriteMs, stop);
        }
    }
    // The loop only exits this way once stop is set.
    return finish(TransferEnd::Stopped);
}
