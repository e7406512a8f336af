#pragma once
// What both programs do around a transfer: the job built from parameters.ini and the
// packet image, the settings image of a settings write, and what each end of a transfer
// tells the user (the window shows it in a box, burnix-cli prints it).
#include "programmer/programmer_settings.h"
#include "programmer/transfer.h"

#include <QString>

TransferJob makeTransferJob(
    TransferKind kind, const PacketImage &image, const ProgrammerSettings &settings, int readTimeoutMs);

// The settings description packed like a firmware image, its header announcing the
// settings value the device sent with it.
PacketImage settingsWriteImage(const QByteArray &description, quint32 settingsValue, int paketDataLength);

// The texts of the programmer.
namespace burnix {
inline const QString kErrorCaption = QStringLiteral("Ошибка Программатора");
inline const QString kSuccessCaption = QStringLiteral("Успешное завершение прошивки");
inline const QString kRestartCaption = QStringLiteral("Перезапуск прошивки");
inline const QString kAlreadyRunning = QStringLiteral("Программа Burnix уже запущена!");
inline const QString kBusy = QStringLiteral("Предыдущий процесс записи/чтения еще не завершен!");
inline const QString kNoFile = QStringLiteral("Не выбран файл прошивки!");
inline const QString kOpenFailed = QStringLiteral("Не открывается устройство USB для записи!");
inline const QString kPnpFailed = QStringLiteral("PnPHandle");
}  // namespace burnix

struct TransferOutcome {
    bool failed = false;
    QString caption;  // empty: nothing to tell
    QString text;
    QString kind;  // a failure's kind for scripts (write_failed, timeout, flash_error, ...)
};

// `fileName`: the HEX file of a firmware write, named in its success message.
TransferOutcome transferOutcome(
    TransferKind kind, const TransferResult &result, int maxEvents, const QString &fileName);
