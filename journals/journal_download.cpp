/*
 * Downloads one device journal record by record and stores what was read in the database,
 * reporting through a JournalProgress, the status bar and the exchange log. run takes the link
 * through a DeviceOperation and reads the journal's counter. It may check a known record in order
 * to resume after it, then reads each record with readRecord and keeps those without a FLASH
 * error. The kept records are stored in batches, even after an early stop. op_ points at run's
 * operation and is valid only while run executes.
 */
#include "journals/journal_download.h"

#include "common/datetime_days.h"
#include "database/database_connection.h"
#include "database/event_codes.h"
#include "devicedata/decoders.h"
#include "devicedata/records.h"
#include "frame/device_operation.h"
#include "frame/link_busy_flags.h"
#include "journals/journal_progress.h"
#include "modbus/command_table.h"
#include "modbus/request_engine.h"

namespace {
// The record status that run counts as a FLASH error; such a record is counted but not kept.
constexpr int kFlashError = 2;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
}  // namespace

JournalDownload::JournalDownload(RequestEngine &engine, DeviceDataState &data, JournalProgress &progress)
    : engine_(engine), data_(data), progress_(progress)
{ }

void JournalDownload::log(const QString &line)
{
    // Nothing is logged unless protocol writing is on; each entry is a time line, the text and an
    // empty line.
    if (!engine_.log().isWriteProtocolChecked) return;
    engine_.log().addTimeLine();
    engine_.AddProtocolString(line);
    engine_.AddProtocolString(QString());
}

void JournalDownload::status(const QString &line, bool red)
{
    if (!setup_.quiet) engine_.showStatus(line, red);
}

void JournalDownload::showTime()
{
    progress_.setElapsed(elapsed_.elapsed() / 1000);
}

int &JournalDownload::recordsNumber()
{
    // A pointer to member selects this journal's counter field in data_. The counter command's
    // decoder fills it, which is how run learns the total after its request.
    return data_.*journal_->recordsNumber;
}

int JournalDownload::recordsRead() const
{
    return collectedRecordCount(data_, setup_.kind);
}

void JournalDownload::keepRecord()
{
    journal_->keepCurrentRecord(data_);
    // Event texts as the table holds them now, not as they were when the window opened.
    if (haveEventCodes_) {
        // The code text goes on the last event record, the one just kept; an unknown code, or one
        // with empty text, gets the unknown-event text.
        EventRecord &r = data_.EventRecords.last();
        const QString t = eventCodes_.value(r.Code);
        r.CodeText = t.isEmpty() ? QString::fromUtf8(kUnknownEventText) : t;
    }
}

void JournalDownload::abandon(bool otherMaster)
{
    // Only a visible progress window shows the stop; quiet and batch runs rely on the result and
    // the final line.
    if (!visible_) return;
    QString stop = text(texts_->stopText);
    if (!engine_.deviceAnswering()) stop += QStringLiteral(" Устройство недоступно.");
    if (otherMaster) stop += text(kOtherMasterText);
    progress_.setLabel1(stop);
    progress_.setLabel3(QString());
    progress_.pause(1500);
}

void JournalDownload::noteStop(JournalDownloadResult &result, WantedRead how) const
{
    result.readingInterrupted = true;
    // The device-lost and other-master flags are set for every stop. The engine's failure,
    // exception code and reject reason are copied only for a failed request.
    result.deviceLost = !engine_.deviceAnswering();
    result.otherMaster = how == WantedRead::OtherMaster;
    if (how != WantedRead::Failed) return;
    result.stopFailure = engine_.lastFailure();
    result.exceptionCode = engine_.lastExceptionCode();
    result.rejectReason = engine_.lastRejectReason();
}

WantedRead JournalDownload::readRecord(int k)
{
    const JournalDescription &journal = *journal_;
    // Record number k is sent with the wanted command; if that request fails, the record is Failed
    // without any part being read.
    const bool ok = op_->request(journal.wantedCommand, setup_.address, recordNumberWords(k));
    showTime();
    if (!ok) return WantedRead::Failed;
    log(text(texts_->wantedLog));
    // A stale status must not pass for the new record's.
    journal.currentStatus(data_) = -1;
    std::vector<WantedPart> parts;
    // Each record command is wrapped as a part for readWanted, which decides when to request it;
    // every request updates the elapsed time.
    for (int command : journal.recordCommands)
        parts.push_back({command, [this, command] {
                             const bool partOk = op_->request(command, setup_.address);
                             showTime();
                             return partOk;
                         }});
    return readWanted(*op_, setup_.address, {journal.wantedCommand, journal.numberCommand}, k, parts,
        [&](int shown, int attempt) {
            // kRepliesDiffer means two reads of the record disagreed; otherwise shown is the
            // record number the device gave in place of k.
            const QString what = shown == kRepliesDiffer
                ? QStringLiteral("%1, прочитанная повторно иначе.").arg(k)
                : QStringLiteral("%1 вместо %2.").arg(shown).arg(k);
            log(text(texts_->gotLog) + what +
                QStringLiteral(" Номер нужной записи изменил другой мастер (попытка %1 из %2).")
                    .arg(attempt)
                    .arg(kWantedReadTries));
        });
}

JournalDownloadResult JournalDownload::run(const JournalDownloadSetup &setup)
{
    setup_ = setup;
    journal_ = &journalDescription(setup.kind);
    texts_ = journal_->texts;
    JournalDownloadResult result;
    // The operation holds the link for the whole run; if it cannot start, the result returns with
    // started false and nothing else set.
    DeviceOperation op(engine_, setup.quiet);
    if (!op.started()) return result;
    op_ = &op;
    result.started = true;
    // Batch and quiet runs never open the progress window, so the window's labels and pauses are
    // skipped for them.
    visible_ = !setup.batchActive && !setup.quiet;
    if (visible_) progress_.open(text(texts_->progressCaption), text(texts_->progressStart));
    status(text(texts_->runningStatus));
    elapsed_.start();

    progress_.clearGrid();
    recordsNumber() = 0;
    journal_->clearRecords(data_);
    progress_.setBar(0, 0);
    haveEventCodes_ = false;
    if (setup.kind == Journal::Events && setup.db && setup.db->isOpen()) {
        QString error;
        eventCodes_ = loadEventCodes(*setup.db, &error);
        // A load error leaves haveEventCodes_ false, so keepRecord does not touch the event texts.
        haveEventCodes_ = error.isEmpty();
    }

    const bool counted = op.request(journal_->counterCommand, setup.address);
    showTime();
    // A counter that cannot be read ends the run before any record: counterRead stays false and
    // nothing is stored.
    if (!counted) {
        noteStop(result, WantedRead::Failed);
        abandon(false);
        if (visible_) progress_.close();
        op_ = nullptr;
        return result;
    }
    result.counterRead = true;
    const int total = recordsNumber();
    result.deviceCount = total;
    progress_.deviceCount(total);
    log(text(texts_->counterLog) + QString::number(total) + QLatin1Char('.'));

    // A count of zero or less releases the operation and returns before the storing step.
    if (total <= 0) {
        const QString empty = text(texts_->emptyText);
        status(empty);
        engine_.AddProtocolString(empty);
        op.release();
        if (visible_) {
            progress_.setLabel1(empty);
            progress_.setLabel3(QString());
            progress_.pause(1500);
            progress_.close();
        }
        op_ = nullptr;
        return result;
    }
    if (setup.kind == Journal::Measurements) data_.ArchiveRecords.reserve(total);

    int first = 1;
    // A known record within 1..total is read first. If its stamp matches, reading resumes after
    // it: a known number of 40 out of 100 reads records 41..100 and sets skipped to 40. A
    // different stamp starts again from 1.
    if (setup.known && setup.known->number >= 1 && setup.known->number <= total) {
        // A journal cleared or rotated since shows another record at that number.
        const WantedRead known = readRecord(setup.known->number);
        if (known != WantedRead::Ok) {
            noteStop(result, known);
            abandon(result.otherMaster);
            LinkBusyFlags::set(engine_, BusyLinks::Both, true);
            // Setting first beyond total skips the loop, so the run goes straight to storing with
            // nothing read.
            first = total + 1;
        } else if (journal_->currentStamp(data_) == setup.known->stamp) {
            first = setup.known->number + 1;
            result.skipped = setup.known->number;
            result.last = *setup.known;
        }
    }
    for (int k = first; k <= total; ++k) {
        const WantedRead read = readRecord(k);
        if (read != WantedRead::Ok) {
            // A record that did not pass its check is not kept.
            noteStop(result, read);
            abandon(result.otherMaster);
            // The records read so far are stored next: nothing else may use the link meanwhile.
            LinkBusyFlags::set(engine_, BusyLinks::Both, true);
            break;
        }
        // A FLASH-error record is counted and logged but not kept; result.last still advances to
        // it, so a later resume starts after it.
        if (journal_->currentStatus(data_) == kFlashError) {
            ++result.flashErrors;
            log(text(texts_->flashLog));
            if (visible_) {
                progress_.setLabel1(text(texts_->flashLabel));
                progress_.setLabel3(QString());
                progress_.pause(100);
            }
            status(text(texts_->flashLog), true);
        } else {
            keepRecord();
            log(text(texts_->gotLog) + QString::number(k) + QLatin1Char('.'));
            if (!setup.quiet) {
                status(text(texts_->gotStatus) + QString::number(k) + QLatin1Char('.'));
                progress_.setLabel3(text(texts_->readCount) + QString::number(recordsRead()) +
                    QStringLiteral(" из ") + QString::number(total) + QLatin1Char('.'));
            }
        }
        result.last = {k, journal_->currentStamp(data_)};
        progress_.setBar(k, total);
        showTime();
    }
    result.read = recordsRead();

    // Storing: what was read is kept even when the reading stopped early.
    if (!setup.quiet) {
        status(text(texts_->afterReadStatus));
        progress_.setLabel3(text(texts_->storingLabel));
        progress_.pause(1000);
    }
    progress_.storingStarted();
    // A cancel pressed while reading must not stop the storing of what was read.
    const bool cancelledWhileReading = engine_.breakRequested();
    engine_.clearBreak();
    // A stop flag already raised before storing is likewise ignored while storing; only one raised
    // afterwards ends the storing at a batch's end.
    const bool stoppedBefore = setup.stop && setup.stop->load();
    if (!setup.db || !setup.db->isOpen()) {
        result.store.error = QStringLiteral("База данных не открыта.");
    } else {
        // The saving time comes from setup.now when given, otherwise from the current time in
        // days.
        const double saving = setup.now ? setup.now() : DateTimeDays::now();
        result.store = storeJournalRecords(
            *setup.db, setup.kind, setup.tableName, data_, saving, setup.batchSize,
            [&](int processed, int all) {
                if (!setup.quiet) {
                    const QString t = storedProgressText(processed, all);
                    status(t);
                    progress_.setLabel3(t);
                }
                progress_.setBar(processed, all);
                progress_.stored(processed, all);
                showTime();
                // A cancel (or a close) while storing stops at the end of the batch; one that came
                // while reading was set aside above, so what was read is all kept.
                return !engine_.breakRequested() && !(setup.stop && !stoppedBefore && setup.stop->load());
            },
            setup.inLastBatch ? std::function<QString()>(
                                    [&] { return setup.inLastBatch(result.last, result.readingInterrupted); })
                              : std::function<QString()>());
    }
    if (cancelledWhileReading) engine_.requestBreak();
    progress_.storingFinished();

    if (!setup.quiet) {
        status(text(texts_->afterStoreStatus));
        if (visible_) {
            progress_.setLabel3(text(texts_->fillingLabel));
            progress_.pause(1000);
        }
    }
    progress_.fillGrid();
    showTime();

    // A complete run finishes the operation with the done words. An incomplete one only releases
    // it and reports read, total and stored counts, for example 30 of 100 read and 30 stored, plus
    // any database error.
    if (result.complete()) {
        if (!setup.quiet) {
            progress_.setLabel1(text(texts_->doneLabel));
            progress_.setLabel3(QString());
            progress_.pause(1000);
            if (!setup.batchActive) progress_.close();
        }
        op.finish(text(texts_->doneLog), setup.quiet ? QString() : text(texts_->doneStatus));
    } else {
        // Interrupted: said so, with what reached the table.
        QString line = text(texts_->stopText);
        if (result.deviceLost) line += QStringLiteral(" Устройство недоступно.");
        if (result.otherMaster) line += text(kOtherMasterText);
        line += QStringLiteral(" Считано записей: %1 из %2, сохранено в БД: %3.")
                    .arg(result.read)
                    .arg(total)
                    .arg(result.store.stored);
        if (!result.store.ok()) line += QStringLiteral(" Ошибка БД: ") + result.store.error;
        if (!setup.quiet) {
            progress_.setLabel1(line);
            progress_.setLabel3(QString());
            progress_.pause(1000);
            if (!setup.batchActive) progress_.close();
        }
        op.release();
        log(line);
        status(line, true);
    }
    op_ = nullptr;
    return result;
}

bool JournalDownload::readCounters(RequestEngine &engine, DeviceDataState &data, int address, bool quiet)
{
    DeviceOperation op(
        engine, quiet, QStringLiteral("Идет получение числа записей журналов устройства КТЗ-РПН."));
    if (!op.started()) return false;
    // Every counter is set to -1 first, so one that is not read because an earlier request failed
    // is left at -1 rather than holding a stale value.
    for (Journal j : kRecordJournals) data.*journalDescription(j).recordsNumber = -1;
    for (Journal j : kRecordJournals)
        if (!op.request(journalDescription(j).counterCommand, address)) return false;
    op.finish(QStringLiteral("Чтение числа записей журналов устройства КТЗ-РПН выполнено успешно."),
        QStringLiteral("Закончено чтение числа записей журналов устройства КТЗ-РПН."));
    return true;
}
