// import-event-codes FILE|-: fills ktzvkeventcodes of the working database in the data folder.
#include "cli/cli_actions.h"
#include "database/database_connection.h"
#include "database/event_codes.h"

int runImportEventCodesAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    if (words.size() != 1) return out.usage(QStringLiteral("import-event-codes takes FILE or -"));
    // The file is read before the database is opened: a bad one changes nothing.
    QByteArray bytes;
    QString error;
    if (!readCliInput(words[0], kMaxEventCodesFileSize, &bytes, &error))
        return out.fail(CliError::kFile, error, 2);
    DatabaseConnection db;
    const auto opened = db.openWorking(o.dataDir, o.database);
    if (!opened.ok) return out.fail(CliError::kDatabase, opened.error);
    const EventCodesImportResult result = importEventCodesData(db, bytes, words[0]);
    // The message names its line itself; the line is a field of its own for scripts. A bad line
    // or a file without a code is a bad input file (exit 2); the rest is the database's failure.
    if (!result.ok)
        return out.fail(CliError::kImport, result.error, result.badInput ? 2 : 1,
            result.line > 0 ? QJsonObject {{QStringLiteral("line"), result.line}} : QJsonObject());
    const QString path = db.filePath();  // the file, or the server's name
    out.result({{QStringLiteral("imported"), result.imported}, {QStringLiteral("database"), path}},
        QStringLiteral("%1 event codes imported into %2").arg(result.imported).arg(path));
    return 0;
}
