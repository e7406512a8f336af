/*
 * Runs the oscillogram operations of one device through the RequestEngine. readCount() reads how
 * many records the device holds, and readList() reads the date-time block of each one. download()
 * fetches one record's date-time and its data packets, and copyAll() calls download() for every
 * number, storing into a database table. Each step opens a DeviceOperation, sends commands through
 * it and decodes the engine's reply buffer at a transport-dependent offset. It reports through the
 * protocol log, the status line and OscillogramProgress. readChecked() hands each read to
 * readWanted() with the commands that set and read back the record number, and logs every repeated
 * attempt.
 */
#include "oscillograms/oscillogram_download.h"

#include "database/database_connection.h"
#include "devicedata/decoders.h"
#include "frame/device_operation.h"
#include "modbus/command_table.h"
#include "modbus/frames.h"
#include "modbus/request_engine.h"
#include "oscillograms/oscillogram_progress.h"
#include "schema/journal_texts.h"

#include <algorithm>

namespace {

// Device name suffix appended to nearly every status and log text.
const QString kDevice = QStringLiteral(" устройства КТЗ-РПН");
// Shared by download() and copyAll() when the count cannot be read.
const QString kCountFailed = QStringLiteral("Прервано получение осциллограммы устройства КТЗ-РПН.") +
    QStringLiteral(" Произошла ошибка при получении данных о числе осциллограмм.");

}  // namespace

QStringList OscillogramList::lines() const
{
    QStringList l;
    // Entries keep the order readList() left them in, newest first.
    for (const OscillogramListEntry &e : entries)
        l << oscillogramListLine(e.info.Kind, e.info.DriveNumber, e.stampText);
    return l;
}

OscillogramDownload::OscillogramDownload(RequestEngine &engine, OscillogramProgress &progress)
    : engine_(engine), progress_(progress)
{ }

void OscillogramDownload::log(const QString &line, bool timeLine)
{
    // With timeLine the engine's log first gets a time line, then the text as a protocol string.
    if (timeLine) engine_.log().addTimeLine();
    engine_.AddProtocolString(line);
}

// The oscillogram operations show their status texts whatever QuietMode is.
void OscillogramDownload::status(const QString &text, bool red)
{
    engine_.showStatus(text, red);
}

int OscillogramDownload::dataOffset() const
{
    // Decoders read the reply buffer at an offset that differs between TCP and RTU framing.
    return engine_.useTcp() ? kTcpDataOffset : kRtuDataOffset;
}

WantedRead OscillogramDownload::readChecked(
    DeviceOperation &op, int address, int number, int command, const std::function<bool()> &read)
{
    return readWanted(op, address, {CmdSetOscillogramNumber, CmdReadOscillogramNumber}, number,
        {{command, read}}, [&](int shown, int attempt) {
            // kRepliesDiffer in place of a number means two reads of the record number disagreed;
            // otherwise shown is the number found instead of the wanted one.
            const QString what = shown == kRepliesDiffer
                ? QStringLiteral("%1, прочитанные повторно иначе.").arg(number)
                : QStringLiteral("%1 вместо %2.").arg(shown).arg(number);
            log(QStringLiteral("Получены данные осциллограммы с номером ") + what +
                QStringLiteral(" Номер нужной осциллограммы изменил другой мастер (попытка %1 из %2).")
                    .arg(attempt)
                    .arg(kWantedReadTries));
        });
}

WantedRead OscillogramDownload::readInfo(DeviceOperation &op, int address, int number, OscillogramInfo &info)
{
    // Both the request and the decode must succeed; either failing makes the attempt fail.
    return readChecked(op, address, number, CmdReadOscillogramDateTime, [&] {
        return op.request(CmdReadOscillogramDateTime, address) &&
            GetModbusOscillogramDateTimeData(engine_.replyBuffer(), dataOffset(), info);
    });
}

void OscillogramDownload::stopForOtherMaster(const QString &stopText)
{
    const QString line = stopText + QString::fromUtf8(kOtherMasterText);
    status(line, true);
    log(line);
    engine_.AddProtocolString(QString());
}

int OscillogramDownload::readCount(int address)
{
    DeviceOperation op(engine_, false,
        QStringLiteral("Идет получение данных числа осциллограмм") + kDevice + QLatin1Char('.'));
    int32_t count = 0;
    // Returns -1 without calling op.finish() when the operation does not start or the count cannot
    // be requested or decoded.
    if (!op.started() || !op.request(CmdReadOscillogramsNumber, address) ||
        !GetModbusOscillogramsNumberData(engine_.replyBuffer(), dataOffset(), count))
        return -1;
    progress_.countShown(count);
    op.finish(QStringLiteral("Чтение числа осциллограмм") + kDevice + QStringLiteral(" выполнено успешно."),
        QStringLiteral("Закончено получение числа осциллограмм") + kDevice + QLatin1Char('.'));
    return count;
}

OscillogramList OscillogramDownload::readList(int address)
{
    OscillogramList list;
    const QString running =
        QStringLiteral("Идет получение данных об осциллограммах") + kDevice + QLatin1Char('.');
    DeviceOperation op(engine_, false);
    if (!op.started()) return list;
    // started tells the caller the operation opened, even when a later read fails and ok stays
    // false.
    list.started = true;
    progress_.cleared();
    status(running);
    int32_t count = 0;
    if (!op.request(CmdReadOscillogramsNumber, address) ||
        !GetModbusOscillogramsNumberData(engine_.replyBuffer(), dataOffset(), count))
        return list;
    list.count = count;
    progress_.countShown(count);
    log(QStringLiteral("Чтение числа осциллограмм") + kDevice + QStringLiteral(" выполнено успешно."));
    engine_.AddProtocolString(QString());

    const QString done =
        QStringLiteral("Закончено получение данных об осциллограммах") + kDevice + QLatin1Char('.');
    // A device with no records gives a successful list with no entries.
    if (count == 0) {
        op.finish(done + QStringLiteral(" В устройстве КТЗ-РПН нет осциллограмм."),
            done + QStringLiteral(" В устройстве КТЗ-РПН нет осциллограмм."));
        list.ok = true;
        return list;
    }
    for (int h = 1; h <= count; ++h) {
        // Records are numbered from 1; each one is made current before its date-time block is
        // read.
        if (!op.request(CmdSetOscillogramNumber, address, recordNumberWords(h))) return list;
        log(QStringLiteral("Выполнено задание номера нужной осциллограммы") + kDevice + QLatin1Char('.'),
            false);
        // The engine's break flag is cleared before each info read.
        engine_.clearBreak();
        OscillogramListEntry e;
        e.number = h;
        const WantedRead info = readInfo(op, address, h, e.info);
        if (info == WantedRead::OtherMaster) {
            list.otherMaster = true;
            stopForOtherMaster(
                QStringLiteral("Прервано получение данных об осциллограммах") + kDevice + QLatin1Char('.'));
        }
        // Any result other than Ok ends the list with ok false, keeping the entries read so far.
        if (info != WantedRead::Ok) return list;
        e.stampText = listStampText(e.info);
        e.dateTime = oscillogramDateTime(e.info);
        list.entries << e;
        log(QStringLiteral("Чтение данных времени осциллограммы") + kDevice +
                QStringLiteral(" выполнено успешно."),
            false);
    }
    op.finish(done, done);
    // Sorted newest first; the sort is stable, so entries with equal day counts, such as several
    // with 0 for an invalid stamp, keep device order.
    std::stable_sort(list.entries.begin(), list.entries.end(),
        [](const OscillogramListEntry &a, const OscillogramListEntry &b) { return a.dateTime > b.dateTime; });
    list.ok = true;
    return list;
}

OscillogramDownloadResult OscillogramDownload::download(const OscillogramDownloadSetup &setup)
{
    OscillogramDownloadResult r;
    // readCount() runs and ends its own DeviceOperation before this one is opened.
    const int count = readCount(setup.address);
    r.deviceCount = count;
    if (engine_.breakRequested()) {
        r.outcome = OscillogramOutcome::Interrupted;
        return r;
    }
    if (count < 0) {
        // Nothing to compare the wanted number with: the device did not give its count.
        status(kCountFailed, true);
        engine_.AddProtocolString(kCountFailed);
        // A break is requested on the engine as well, as copyAll() does for the same failure.
        engine_.RequestBreakProc();
        r.outcome = OscillogramOutcome::CountFailed;
        return r;
    }
    // Numbers run from 1 to count; any other wanted number returns without opening an operation.
    if (setup.wanted < 1 || setup.wanted > count) {
        r.outcome = OscillogramOutcome::NoSuchNumber;
        return r;
    }

    DeviceOperation op(engine_, false);
    if (!op.started()) return r;
    // From here on every early return reports Failed unless an outcome is set on the way.
    r.outcome = OscillogramOutcome::Failed;
    // In database mode the progress display is left to copyAll().
    if (!setup.toDatabaseMode) {
        progress_.cleared();
        progress_.countShown(count);
    }

    status(QStringLiteral("Идет задание номера нужной осциллограммы") + kDevice + QLatin1Char('.'));
    if (!op.request(CmdSetOscillogramNumber, setup.address, recordNumberWords(setup.wanted))) return r;
    log(QStringLiteral("Выполнено задание номера нужной осциллограммы") + kDevice + QLatin1Char('.'));
    status(QStringLiteral("Закончено задание номера нужной осциллограммы") + kDevice + QLatin1Char('.'));
    if (engine_.breakRequested()) {
        r.outcome = OscillogramOutcome::Interrupted;
        return r;
    }

    status(QStringLiteral("Идет получение данных времени осциллограммы") + kDevice + QLatin1Char('.'));
    Oscillogram &osc = r.oscillogram;
    const QString stopped = QStringLiteral("Прервано получение осциллограммы") + kDevice + QLatin1Char('.');
    const WantedRead info = readInfo(op, setup.address, setup.wanted, osc.info);
    if (info == WantedRead::OtherMaster) {
        r.outcome = OscillogramOutcome::OtherMaster;
        stopForOtherMaster(stopped);
    }
    if (info != WantedRead::Ok) return r;
    // The day count is the key isOscillogramStored() looks up below.
    osc.dateTime = oscillogramDateTime(osc.info);
    log(QStringLiteral("Чтение данных времени осциллограммы") + kDevice +
        QStringLiteral(" выполнено успешно."));
    status(QStringLiteral("Закончено получение данных времени осциллограммы") + kDevice + QLatin1Char('.'));
    if (engine_.breakRequested()) {
        r.outcome = OscillogramOutcome::Interrupted;
        return r;
    }

    const bool haveDb = setup.db && setup.db->isOpen() && !setup.table.isEmpty();
    // Only in database mode does a stored record skip its packets; otherwise it is downloaded and
    // the store attempt below still runs.
    if (setup.toDatabaseMode && haveDb && isOscillogramStored(*setup.db, setup.table, osc.dateTime)) {
        r.outcome = OscillogramOutcome::AlreadyStored;
    } else {
        // The packets go into a buffer of their own: a download that stops halfway leaves
        // nothing that could pass for an oscillogram.
        QVector<double> buffer(kOscillogramSamples);
        for (int n = 0; n < kOscillogramPackets; ++n) {
            if (engine_.breakRequested()) {
                r.outcome = OscillogramOutcome::Interrupted;
                return r;
            }
            status(QStringLiteral("Идет получение данных осциллограммы") + kDevice + QLatin1Char('.'));
            // Packet n starts kOscillogramPacketSamples registers after packet n - 1, e.g. packet
            // 2 at 1112 + 2 * kOscillogramPacketSamples.
            const int start = kOscillogramFirstDataRegister + kOscillogramPacketSamples * n;
            uint8_t frame[kMaxFrameLength + 2];
            // The request is built once per packet, outside the retried lambda, so each attempt
            // sends the same bytes with function 3.
            const int length = engine_.useTcp()
                ? BuildTcpReadRequest(frame, setup.address, 3, start, kOscillogramPacketSamples)
                : BuildRtuReadRequest(frame, setup.address, 3, start, kOscillogramPacketSamples);
            OscillogramPacket packet;
            const WantedRead read = readChecked(op, setup.address, setup.wanted, CmdReadOscillogramData, [&] {
                return op.send(CmdReadOscillogramData,
                           QByteArray(reinterpret_cast<const char *>(frame), length)) &&
                    GetModbusOscillogramData(engine_.replyBuffer(), dataOffset(), packet);
            });
            // Another master stops the download with its own outcome; any other failure keeps
            // Failed.
            if (read == WantedRead::OtherMaster) {
                r.outcome = OscillogramOutcome::OtherMaster;
                stopForOtherMaster(stopped);
            }
            if (read != WantedRead::Ok) return r;
            // Samples land at the packet's position in the buffer, so packets read in order fill
            // all of it.
            std::copy(packet.Samples, packet.Samples + kOscillogramPacketSamples,
                buffer.begin() + kOscillogramPacketSamples * n);
            log(QStringLiteral("Чтение пакета данных осциллограммы") + kDevice +
                QStringLiteral(" выполнено успешно."));
            engine_.AddProtocolString(QStringLiteral("Номер текущего пакета данных осциллограммы") + kDevice +
                QStringLiteral(" равен ") + QString::number(n) + QLatin1Char('.'));
            status(QStringLiteral("Закончено получение пакета данных осциллограммы") + kDevice +
                QLatin1Char('.'));
            progress_.packetRead(n);
        }
        // Moved into the result only after the last packet, together with the Loaded outcome.
        osc.samples = std::move(buffer);
        r.outcome = OscillogramOutcome::Loaded;
    }
    const QString done =
        QStringLiteral("Закончено получение данных осциллограммы") + kDevice + QLatin1Char('.');
    // Reached for Loaded and AlreadyStored alike; every earlier failure has already returned.
    op.finish(done, done);

    if (r.loaded()) {
        // A loaded record is stored whenever a database is at hand, in either mode; r.store
        // carries the outcome to copyAll().
        if (haveDb) r.store = storeOscillogram(*setup.db, setup.table, osc);
        if (!setup.toDatabaseMode) progress_.loadedStamp(loadedStampText(osc.info));
    }
    return r;
}

OscillogramCopyResult OscillogramDownload::copyAll(
    int address, DatabaseConnection &db, const QString &table, bool ownWindow)
{
    OscillogramCopyResult r;
    const int count = readCount(address);
    if (count < 0) {
        status(kCountFailed, true);
        engine_.RequestBreakProc();
        // deviceLost is set only when the engine reports the device as not answering; started
        // stays false.
        r.deviceLost = !engine_.deviceAnswering();
        return r;
    }
    r.started = r.countRead = true;
    r.deviceCount = count;
    // A caller with its own window passes false and keeps its progress window as it is.
    if (ownWindow)
        progress_.open(QStringLiteral("Выполнение опроса данных осциллограмм для выбранного устройства"),
            QStringLiteral("Идет опрос данных осциллограмм."));
    progress_.setLabel3(QString());
    if (count == 0) {
        progress_.setLabel3(QStringLiteral("Число осциллограмм в устройстве равно 0."));
        // The pauses let each label be seen before it changes.
        progress_.pause(1000);
    }
    // One setup serves every record; only wanted changes per pass.
    OscillogramDownloadSetup setup;
    setup.address = address;
    setup.db = &db;
    setup.table = table;
    setup.toDatabaseMode = true;
    for (int n = 1; n <= count; ++n) {
        progress_.setLabel3(
            QStringLiteral("Идет загрузка в БД осциллограммы с номером %1 из %2.").arg(n).arg(count));
        progress_.pause(200);
        // Checked after the pause, so a break or window close during it stops before the next
        // download.
        if (engine_.breakRequested() || engine_.isClosing()) {
            r.cancelled = true;
            break;
        }
        setup.wanted = n;
        const OscillogramDownloadResult d = download(setup);
        // Read, but another writer stored it meanwhile: stored before all the same.
        if (d.outcome == OscillogramOutcome::AlreadyStored || (d.loaded() && d.store.ok && !d.store.stored))
            ++r.skipped;
        if (d.store.stored) ++r.stored;
        // Only the last store error is kept, and it stops the loop at the check below.
        if (!d.store.error.isEmpty()) r.storeError = d.store.error;
        if (d.outcome == OscillogramOutcome::Loaded || d.outcome == OscillogramOutcome::AlreadyStored) {
            // A store error ends the copy even though the device part succeeded.
            if (!r.storeError.isEmpty()) break;
            continue;
        }
        // The device dropped some meanwhile: what it holds is copied.
        if (d.outcome == OscillogramOutcome::NoSuchNumber) break;
        if (d.outcome == OscillogramOutcome::OtherMaster) {
            r.otherMaster = true;
            break;
        }
        // Interrupted or Busy, or a last engine failure that was an interruption, mark a cancel;
        // any other outcome that gets here, such as Failed or CountFailed, marks the device as
        // lost.
        const bool broken = d.outcome == OscillogramOutcome::Interrupted ||
            d.outcome == OscillogramOutcome::Busy || engine_.lastFailure() == RequestFailure::Interrupted;
        r.cancelled = broken;
        r.deviceLost = !broken;
        break;
    }
    // The label names the device loss and the other master when they caused the stop; a cancel
    // adds nothing.
    if (r.cancelled || r.deviceLost || r.otherMaster) {
        progress_.setLabel1(QStringLiteral("Прерван опрос данных осциллограмм.") +
            (r.deviceLost ? QStringLiteral(" Устройство недоступно.") : QString()) +
            (r.otherMaster ? QString::fromUtf8(kOtherMasterText) : QString()));
    } else {
        progress_.setLabel1(QStringLiteral("Закончено получение данных осциллограмм."));
    }
    progress_.setLabel3(QString());
    // The last label stays for a second before a window this call opened is closed.
    progress_.pause(1000);
    if (ownWindow) progress_.close();
    return r;
}
