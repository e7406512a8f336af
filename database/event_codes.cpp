#include "database/event_codes.h"

#include "common/cp1251.h"
#include "database/database_connection.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

namespace {

constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
constexpr int kMaxTextLength = 120;  // the events table keeps VARCHAR(120)

QString decodeFile(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    return fromCp1251(data);  // not UTF-8: the Cyrillic single-byte code page
}

EventCodesImportResult fail(int line, const QString &error)
{
    EventCodesImportResult r;
    r.line = line;
    r.error = line > 0 ? QStringLiteral("Строка %1: %2").arg(line).arg(error) : error;
    return r;
}

}  // namespace

EventCodesImportResult importEventCodesCsv(DatabaseConnection &db, const QString &path)
{
    if (!db.isOpen()) return fail(0, QStringLiteral("База данных не открыта."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(0, QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileSize)
        return fail(0, QStringLiteral("Файл \"%1\" слишком велик для списка кодов событий.").arg(path));
    const QString text = decodeFile(file.readAll());

    QList<QPair<int, QString>> rows;
    QHash<int, int> lineOfCode;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) continue;
        const int sep = line.indexOf(QLatin1Char(';'));
        if (sep < 0) return fail(lineNo, QStringLiteral("нет разделителя \";\" между кодом и текстом."));
        bool ok = false;
        const int code = line.left(sep).trimmed().toInt(&ok);
        if (!ok || code < 0 || code > 65535)
            return fail(lineNo,
                QStringLiteral("код события должен быть целым числом от 0 до 65535: \"%1\".")
                    .arg(line.left(sep).trimmed()));
        QString eventText = line.mid(sep + 1).trimmed();
        if (eventText.size() >= 2 && eventText.startsWith(QLatin1Char('"')) &&
            eventText.endsWith(QLatin1Char('"'))) {
            eventText = eventText.mid(1, eventText.size() - 2);
            eventText.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        }
        if (eventText.isEmpty()) return fail(lineNo, QStringLiteral("текст события пуст."));
        if (eventText.size() > kMaxTextLength)
            return fail(lineNo, QStringLiteral("текст события длиннее %1 символов.").arg(kMaxTextLength));
        if (lineOfCode.contains(code))
            return fail(lineNo,
                QStringLiteral("код %1 уже задан в строке %2.").arg(code).arg(lineOfCode.value(code)));
        lineOfCode.insert(code, lineNo);
        rows.append({code, eventText});
    }
    if (rows.isEmpty())
        return fail(0, QStringLiteral("В файле \"%1\" нет ни одного кода события.").arg(path));

    QSqlDatabase sql = db.database();
    if (!sql.transaction()) return fail(0, sql.lastError().text());
    {
        QSqlQuery q(sql);
        if (!q.prepare(QStringLiteral(
                "insert or replace into ktzvkeventcodes (VIVEDIntCode, VIVEDStrCode) values (?, ?)"))) {
            const QString e = q.lastError().databaseText();
            sql.rollback();
            return fail(0, QStringLiteral("Таблица кодов событий недоступна: %1").arg(e));
        }
        for (const auto &row : rows) {
            q.addBindValue(row.first);
            q.addBindValue(row.second);
            if (!q.exec()) {
                const QString e = q.lastError().databaseText();
                q.finish();
                sql.rollback();
                return fail(lineOfCode.value(row.first), e);
            }
        }
        q.finish();
    }
    if (!sql.commit()) {
        const QString e = sql.lastError().text();
        sql.rollback();
        return fail(0, e);
    }
    EventCodesImportResult r;
    r.ok = true;
    r.imported = rows.size();
    return r;
}

QHash<int, QString> loadEventCodes(DatabaseConnection &db, QString *error)
{
    QHash<int, QString> codes;
    QSqlQuery q(db.database());
    q.setForwardOnly(true);
    if (!db.isOpen() || !q.exec(QStringLiteral("select VIVEDIntCode, VIVEDStrCode from ktzvkeventcodes"))) {
        if (error)
            *error = db.isOpen() ? q.lastError().databaseText() : QStringLiteral("База данных не открыта.");
        return codes;
    }
    while (q.next()) codes.insert(q.value(0).toInt(), q.value(1).toString());
    return codes;
}
