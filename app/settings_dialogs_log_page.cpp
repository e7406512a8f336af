// The buttons of the log page "Протокол": reload the page from the log file, empty the file,
// empty the page.
#include "app/settings_dialogs_controller.h"

#include "common/cp1251.h"
#include "frame/link_busy_hold.h"
#include "frame/workbench.h"
#include "modbus/exchange_log.h"
#include "modbus/request_engine.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace {
// The page holds at most this many characters, the newest lines.
constexpr qint64 kMemoMaxChars = 2000000;

// The last kMemoMaxChars bytes of the log (one character a byte), from a whole line on.
bool readLogTail(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("файла нет");
        return false;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("это не обычный файл");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const qint64 size = f.size();
    const bool cut = size > kMemoMaxChars;
    if (cut) f.seek(size - kMemoMaxChars);
    QByteArray bytes = f.read(kMemoMaxChars);
    if (cut) bytes.remove(0, bytes.indexOf('\n') + 1);
    bytes.replace("\r\n", "\n");
    if (bytes.endsWith('\n')) bytes.chop(1);
    *text = fromCp1251(bytes);
    return true;
}
}  // namespace

void SettingsDialogsController::ButtonLoadFromFileClick()
{
    if (!wb_.state.settings.isWriteProtocolChecked) return;
    RequestEngine &engine = wb_.engine();
    const LinkBusyHold hold(engine, BusyLinks::Serial);
    const QString path = wb_.state.ProtocolFilePath;
    wb_.protocol().close();
    QString text, error;
    if (readLogTail(path, &text, &error))
        memo_->setPlainText(text);
    else
        wb_.showMessage(QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось прочитать файл протокола ") + path + QStringLiteral(": ") + error,
            DialogIcon::Error);
    openLogFile(path, QStringLiteral("Файла протокола нет. Он будет создан."));
}

void SettingsDialogsController::ButtonClearLogFileClick()
{
    if (!wb_.state.settings.isWriteProtocolChecked) return;
    ExchangeLog &log = wb_.protocol();
    const QString path = wb_.state.ProtocolFilePath;
    // A log named like an open database is never removed: that would remove the database.
    if (wb_.openDatabaseFiles().covers(path)) {
        wb_.showMessage(QStringLiteral("Ошибка"),
            QStringLiteral("Файл протокола ") + path +
                QStringLiteral(" — открытая база данных программы, он не может быть удален."),
            DialogIcon::Error);
        return;
    }
    log.close();
    QFile f(path);
    if (f.exists() && !f.remove())
        wb_.showMessage(QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось удалить файл протокола ") + path + QStringLiteral(": ") +
                f.errorString(),
            DialogIcon::Error);
    if (!log.create(path))
        wb_.showMessage(QStringLiteral("Ошибка"),
            QStringLiteral("Не удалось создать файл протокола ") + path + QStringLiteral(": ") +
                log.errorString(),
            DialogIcon::Error);
}

void SettingsDialogsController::ButtonClearMemoFieldClick()
{
    memo_->clear();
}
