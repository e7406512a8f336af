/*
 * Connects the programmer's settings and results to a transfer. makeTransferJob copies the report
 * size and timing into a job. settingsWriteImage packs a settings description into a packet image
 * whose start address carries the device's settings value. transferOutcome maps how a transfer
 * ended to the failure flag, caption, text and script kind that the caller shows.
 */
#include "programmer/transfer_job.h"

TransferJob makeTransferJob(
    TransferKind kind, const PacketImage &image, const ProgrammerSettings &settings, int readTimeoutMs)
{
    TransferJob job;
    job.kind = kind;
    // A settings read keeps a default image; Transfer takes its packet count from the device's
    // reply instead.
    if (kind != TransferKind::SettingsRead) job.image = image;
    job.reportSize = settings.ReportSize();
    job.timing.delayAfterWriteMs = settings.DelayBetweenPacketsTime;
    job.timing.delayAfterReadMs = settings.DelayBetweenIncomingPacketsTime;
    job.timing.maxEvents = settings.MaxNumberOfSerialEvents;
    job.timing.ioTimeoutMs = readTimeoutMs;
    return job;
}

PacketImage settingsWriteImage(const QByteArray &description, quint32 settingsValue, int paketDataLength)
{
    PacketImage image;
    image.reset(paketDataLength);
    image.setStream(description);
    // StartAddress is sent in the header bytes 3..6 of packet 0, so the settings value takes the
    // place of a firmware image's address.
    image.StartAddress = settingsValue;
    return image;
}

TransferOutcome transferOutcome(
    TransferKind kind, const TransferResult &result, int maxEvents, const QString &fileName)
{
    using namespace burnix;
    // Every failure shares the error caption; the kind string names the failure for scripts.
    auto failure = [](const char *kind, const QString &text) {
        return TransferOutcome {true, kErrorCaption, text, QLatin1String(kind)};
    };
    switch (result.end) {
    case TransferEnd::FirstWriteFailed:
        return failure("write-failed", QStringLiteral("Ошибка записи первого пакета"));
    case TransferEnd::WriteFailed:
        return failure("write-failed", QStringLiteral("Ошибка записи пакета"));
    case TransferEnd::TimeoutLimit:
        // The limit that ended the run is quoted as the number of time-outs in a row.
        return failure("timeout",
            QStringLiteral("Произошла ошибка - сработало ") + QString::number(maxEvents) +
                QStringLiteral(" таймаутов подряд. Следует попробовать выполнить прошивку позже."));
    case TransferEnd::FlashError:
        return failure("flash-error",
            QStringLiteral("Произошла ошибка FLASH-памяти контроллера. "
                           "Следует повторить прошивку через несколько секунд."));
    case TransferEnd::ResetExpected:
        return {false, kRestartCaption,
            QStringLiteral("Ожидается сброс устройства. Для перезапуска нужно нажать кнопку ОК в окне."),
            QString()};
    case TransferEnd::Complete:
        if (kind == TransferKind::FirmwareWrite)
            return {false, kSuccessCaption,
                QStringLiteral("Файл прошивки ") + fileName + QStringLiteral(" успешно записан."), QString()};
        if (kind == TransferKind::SettingsWrite)
            return {false, kSuccessCaption, QStringLiteral("Настройки успешно записаны."), QString()};
        // A completed settings read gets an empty caption, so nothing is shown.
        return {};
    case TransferEnd::Stopped:
        // A stop counts as a failure of kind "interrupted" but has no caption or text to show.
        return {true, QString(), QString(), QStringLiteral("interrupted")};
    case TransferEnd::SettingsRead:
        // A finished settings read gets the default outcome: not failed, with nothing to tell.
        break;
    }
    return {};
}
