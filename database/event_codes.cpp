/*
 * Loads event-code texts into the codes table and reads them back. A file is read whole under a
 * size cap, then checked as a whole by parseEventCodes. Every row is then upserted in one
 * transaction, so a bad line or a failing row leaves the table as it was. An error carries a
 * 1-based line when one line is at fault. badInput separates faults in the contents from database
 * failures.
 */
#include "database/event_codes.h"

#include "common/bounded_file.h"
#include "database/database_connection.h"
#include "database/event_codes_file.h"
#include "schema/fixed_tables.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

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
    const BoundedFileContents file = readBoundedFile(path, kMaxEventCodesFileSize);
    switch (file.status) {
    case BoundedFileStatus::Ok:
        break;
    case BoundedFileStatus::CannotOpen:
        return fail(0, QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(path, file.error));
    case BoundedFileStatus::ReadError:
        return fail(0, QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.error));
    case BoundedFileStatus::NotRegular:
        return fail(0,
            QStringLiteral("\"%1\" не является обычным файлом: список кодов событий не загружен.").arg(path));
    case BoundedFileStatus::TooLarge:
        return fail(0, QStringLiteral("Файл \"%1\" слишком велик для списка кодов событий.").arg(path));
    }
    // Only the Ok status reaches this point; every other status returned inside the switch.
    return importEventCodesData(db, file.bytes, path);
}

EventCodesImportResult importEventCodesData(
    DatabaseConnection &db, const QByteArray &bytes, const QString &path)
{
    if (!db.isOpen()) return fail(0, QStringLiteral("База данных не открыта."));
    auto badInput = [](EventCodesImportResult r) {
        r.badInput = true;
        return r;
    };
    // Checked again here because these bytes may have been read elsewhere, such as from standard
    // input, without the cap readBoundedFile applies.
    if (bytes.size() > kMaxEventCodesFileSize)
        return badInput(
            fail(0, QStringLiteral("Файл \"%1\" слишком велик для списка кодов событий.").arg(path)));
    const EventCodesParseResult parsed = parseEventCodes(bytes);
    if (!parsed.error.isEmpty()) return badInput(fail(parsed.line, parsed.error));
    const auto &rows = parsed.rows;
    const auto &lineOfCode = parsed.lineOfCode;
    if (rows.isEmpty())
        return badInput(fail(0, QStringLiteral("В файле \"%1\" нет ни одного кода события.").arg(path)));

    QSqlDatabase sql = db.database();
    // Database failures like this one leave badInput false: the contents were valid.
    if (!sql.transaction()) return fail(0, sql.lastError().text());
    {
        QSqlQuery q(sql);
        // A new code is inserted; a code already present keeps its row and gets the new text from
        // excluded.
        if (!q.prepare(db.sql(QStringLiteral(
                "insert into %1 (%2, %3) values (?, ?) on conflict (%2) do update set %3 = excluded.%3")
                                  .arg(QLatin1String(kEventCodesTable), QLatin1String(kEventCodeColumn),
                                      QLatin1String(kEventCodeTextColumn))))) {
            const QString e = q.lastError().databaseText();
            sql.rollback();
            return fail(0, QStringLiteral("Таблица кодов событий недоступна: %1").arg(e));
        }
        for (const auto &row : rows) {
            q.addBindValue(row.first);
            q.addBindValue(row.second);
            if (!q.exec()) {
                const QString e = q.lastError().databaseText();
                // The statement is released before the rollback so the transaction can end.
                q.finish();
                sql.rollback();
                // The failing code is mapped back to its file line through lineOfCode, so the
                // message names that line, e.g. "Строка 12: …".
                return fail(lineOfCode.value(row.first), e);
            }
        }
        q.finish();
    }
    if (!sql.commit()) {
        const QString e = sql.lastError().text();
        // A failed commit is rolled back so the connection does not stay inside the transaction.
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
    // When the database is closed, exec is never tried, and the error says so instead of taking
    // the query's text.
    if (!db.isOpen() ||
        !q.exec(db.sql(QStringLiteral("select %1, %2 from %3")
                           .arg(QLatin1String(kEventCodeColumn), QLatin1String(kEventCodeTextColumn),
                               QLatin1String(kEventCodesTable))))) {
        if (error)
            *error = db.isOpen() ? q.lastError().databaseText() : QStringLiteral("База данных не открыта.");
        return codes;
    }
    while (q.next()) codes.insert(q.value(0).toInt(), q.value(1).toString());
    return codes;
}
