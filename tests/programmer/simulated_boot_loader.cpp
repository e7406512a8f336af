/*
 * Simulates the boot loader behind the report interface the programmer uses. writeReport records
 * each outgoing report, decides the replies and queues them. readReport hands queued replies back,
 * waiting until one arrives or the timeout passes. Replies come from a script keyed by packet
 * number and arrival count, or else from usualReplies. usualReplies serves the settings
 * description in chunks and collects the data of a settings write into it. Shared state is guarded
 * by mutex_, and arrived_ wakes a reader waiting on an empty queue.
 */
#include "simulated_boot_loader.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <cstring>

SimulatedBootLoader::SimulatedBootLoader(int reportSize) : reportSize_(reportSize)
{
    // One device is listed, and open accepts only paths listed here.
    devices = {{QStringLiteral("/dev/hidraw-sim0"), QStringLiteral("DeviceName programmer"), 0x1234, 0x5678}};
}

void SimulatedBootLoader::on(int number, int arrival, const QVector<Reply> &replies)
{
    QMutexLocker lock(&mutex_);
    // Replies for the arrival-th time a packet number is written; a later call for the same pair
    // replaces the earlier replies.
    script_.insert({number, arrival}, replies);
}

QVector<QByteArray> SimulatedBootLoader::writes() const
{
    QMutexLocker lock(&mutex_);
    // Returns a copy, so callers can walk it without holding the lock.
    return writes_;
}

QVector<int> SimulatedBootLoader::packetNumbers() const
{
    QVector<int> out;
    for (const QByteArray &w : writes()) {
        const int n = static_cast<quint8>(w.at(1)) * 256 + static_cast<quint8>(w.at(2));
        // 0xFFFF marks settings read requests; every other number is a packet.
        if (n != 0xFFFF) out << n;
    }
    return out;
}

int SimulatedBootLoader::settingsRequests() const
{
    // The settings read requests are the writes left after removing the numbered packets.
    return static_cast<int>(writes().size() - packetNumbers().size());
}

int SimulatedBootLoader::reads() const
{
    QMutexLocker lock(&mutex_);
    return reads_;
}

int SimulatedBootLoader::opens() const
{
    QMutexLocker lock(&mutex_);
    return opens_;
}

QString SimulatedBootLoader::openedPath() const
{
    QMutexLocker lock(&mutex_);
    return openPath_;
}

std::optional<QVector<HidDeviceInfo>> SimulatedBootLoader::enumerate()
{
    if (enumerateFails) return std::nullopt;
    return devices;
}

bool SimulatedBootLoader::open(const QString &path)
{
    QMutexLocker lock(&mutex_);
    if (openFails) return false;
    bool known = false;
    // Only a listed path opens, so once an unplug empties devices no reopen succeeds.
    for (const auto &d : devices) known |= d.path == path;
    if (!known) return false;
    open_ = true;
    openPath_ = path;
    ++opens_;
    // Replies queued for an earlier connection are dropped.
    pending_.clear();
    return true;
}

void SimulatedBootLoader::close()
{
    QMutexLocker lock(&mutex_);
    open_ = false;
}

bool SimulatedBootLoader::isOpen() const
{
    QMutexLocker lock(&mutex_);
    return open_;
}

QVector<SimulatedBootLoader::Reply> SimulatedBootLoader::usualReplies(const QByteArray &r)
{
    const int number = static_cast<quint8>(r.at(1)) * 256 + static_cast<quint8>(r.at(2));
    if (number == 0xFFFF) {  // settings read request
        const int total = static_cast<int>(settingsDescription.size());
        // The packet count announced to the reader is the override if it is set. Otherwise it is
        // the description length divided by settingsChunk, rounded up: 130 bytes in 60-byte chunks
        // gives 3.
        const int count = settingsAnnouncedPackets >= 0 ? settingsAnnouncedPackets
                                                        : (total + settingsChunk - 1) / settingsChunk;
        // Byte 3 equal to 1 asks for the header. This restarts the chunk counter and replies with
        // the settings value's top byte as the code. The tail holds its lower three bytes
        // big-endian, then the count as two bytes.
        if (static_cast<quint8>(r.at(3)) == 1) {
            settingsNext_ = 1;
            QByteArray tail;
            tail.append(static_cast<char>(settingsValue >> 16));
            tail.append(static_cast<char>(settingsValue >> 8));
            tail.append(static_cast<char>(settingsValue));
            tail.append(static_cast<char>(count >> 8));
            tail.append(static_cast<char>(count));
            return {{0xFFFF, static_cast<int>(settingsValue >> 24), tail}};
        }
        // Any other request gets the next chunk, with the chunk's length as the reply code; past
        // the end the chunk is empty.
        const int k = settingsNext_++;
        const QByteArray chunk = settingsDescription.mid((k - 1) * settingsChunk, settingsChunk);
        return {{k, static_cast<int>(chunk.size()), chunk}};
    }
    if (number == 0) {
        // Packet 0 opens a write: bytes 7 and 8 hold the packet count and bytes 3 to 6 the start
        // address, both big-endian.
        announcedCount_ = static_cast<quint8>(r.at(7)) * 256 + static_cast<quint8>(r.at(8));
        const quint32 start = static_cast<quint32>(static_cast<quint8>(r.at(3))) << 24 |
            static_cast<quint32>(static_cast<quint8>(r.at(4))) << 16 |
            static_cast<quint32>(static_cast<quint8>(r.at(5))) << 8 | static_cast<quint8>(r.at(6));
        // Only a write starting at the settings value counts as a settings write; data collected
        // before it is discarded.
        settingsWrite_ = start == settingsValue;
        written_.clear();
        // A settings write of zero packets empties the description at once, since no final packet
        // will arrive to replace it.
        if (settingsWrite_ && announcedCount_ == 0) settingsDescription.clear();
        // Code 7 answers the last packet of a write, or packet 0 when nothing follows it; 3
        // answers every packet before that.
        return {{0, announcedCount_ == 0 ? 7 : 3, {}}};
    }
    // The final packet's data was already appended in writeReport before this runs, so the
    // collected bytes replace the description whole.
    if (settingsWrite_ && number == announcedCount_) {
        settingsDescription = written_;
        settingsWrite_ = false;
    }
    return {{number, number >= announcedCount_ ? 7 : 3, {}}};
}

bool SimulatedBootLoader::writeReport(const quint8 *data, int size)
{
    QMutexLocker lock(&mutex_);
    const int index = static_cast<int>(writes_.size());
    const QByteArray report(reinterpret_cast<const char *>(data), size);
    writes_ << report;
    // The report is recorded before any failure check, so failed writes also show up in writes();
    // failWriteNumber counts reports, not packet numbers.
    if (!open_ || size != reportSize_ || index == failWriteNumber) return false;
    const int number = static_cast<quint8>(report.at(1)) * 256 + static_cast<quint8>(report.at(2));
    // Unplugging closes and forgets the device, so later opens fail too.
    if (number == unplugAtPacket && number != 0xFFFF) {
        open_ = false;
        devices.clear();
        return false;
    }
    // A settings write keeps each packet's data once, in order.
    if (settingsWrite_ && number == written_.size() / qMax(1, reportSize_ - 4) + 1 && number != 0xFFFF) {
        // The length byte is clamped to the room in one report.
        const int len = qMin(static_cast<int>(static_cast<quint8>(report.at(3))), reportSize_ - 4);
        written_.append(report.mid(4, len));
    }
    // Arrival counts per packet number start at 1 and select the scripted replies.
    const int arrival = ++arrivals_[number];
    QVector<Reply> replies;
    const auto it = script_.constFind({number, arrival});
    // Settings requests keep the usual bookkeeping even when scripted.
    if (number == 0xFFFF || it == script_.constEnd()) replies = usualReplies(report);
    // A script entry replaces the usual replies, even for settings requests whose bookkeeping has
    // already run.
    if (it != script_.constEnd()) replies = it.value();
    // When silent, nothing is queued, so reads time out.
    if (!silent)
        for (const Reply &rep : replies) pending_.enqueue(rep);
    arrived_.wakeAll();
    return true;
}

int SimulatedBootLoader::readReport(quint8 *data, int size, int timeoutMs)
{
    QMutexLocker lock(&mutex_);
    ++reads_;
    // Returns -1 for a closed device, 0 on timeout, and otherwise the full report size.
    if (!open_) return -1;
    QElapsedTimer t;
    t.start();
    while (pending_.isEmpty()) {
        const qint64 left = timeoutMs - t.elapsed();
        // Waits only for the time left; after an early or spurious wake the loop works out the
        // remaining time and checks the queue again.
        if (left <= 0 || !arrived_.wait(&mutex_, static_cast<unsigned long>(left))) {
            if (pending_.isEmpty()) return 0;
        }
    }
    if (replyDelayMs > 0) {
        lock.unlock();
        // The lock is released while sleeping so writes and getters are not held up. The queue is
        // checked again afterwards, because open() may have emptied it meanwhile.
        QThread::msleep(static_cast<unsigned long>(replyDelayMs));
        lock.relock();
        if (pending_.isEmpty()) return 0;
    }
    const Reply rep = pending_.dequeue();
    std::memset(data, 0, static_cast<size_t>(size));
    data[0] = 0;
    // A raw reply is copied as it stands from byte 1, with no number or code.
    if (rep.raw) {
        std::memcpy(
            data + 1, rep.tail.constData(), static_cast<size_t>(qMin<qsizetype>(rep.tail.size(), size - 1)));
        return size;
    }
    // Otherwise the number goes big-endian into bytes 1 and 2, the code into byte 3 and the tail
    // from byte 4, cut to fit the buffer.
    data[1] = static_cast<quint8>(rep.number >> 8);
    data[2] = static_cast<quint8>(rep.number);
    data[3] = static_cast<quint8>(rep.code);
    std::memcpy(
        data + 4, rep.tail.constData(), static_cast<size_t>(qMin<qsizetype>(rep.tail.size(), size - 4)));
    return size;
}
