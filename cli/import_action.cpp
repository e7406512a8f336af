// import-event-codes FILE: fills ktzvkeventcodes of the working database in the data folder.
#include "cli/cli_actions.h"
#include "database/database_connection.h"
#include "database/event_codes.h"

#include <QDir>

int runImportEventCodesAction(const CliOptions &o, const QStringList &words, const CliOutput &out)
{
    if (words.size() != 1)
        return out.fail(QStringLiteral("usage"), QStringLiteral("import-event-codes takes FILE"), 2);
    const QString &dir = o.dataDir;
    DatabaseConnection db;
    const auto opened = db.openWorking(dir, o.database);
    if (!opened.ok) return out.fail(QStringLiteral("database"), opened.error);
    const auto result = importEventCodesCsv(db, words[0]);
    if (!result.ok)
        return out.fail(QStringLiteral("import"),
            (result.line > 0 ? QStringLiteral("line %1: ").arg(result.line) : QString()) + result.error);
    const QString path = db.filePath();  // the file, or the server's name
    if (out.json())
        out.object({{"imported", result.imported}, {"database", path}});
    else
        out.line(QStringLiteral("%1 event codes imported into %2").arg(result.imported).arg(path));
    return 0;
}
