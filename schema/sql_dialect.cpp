/*
 * Translates the program's SQLite-form statements, the fixed tables' script and the journals'
 * CREATE TABLE and INSERT texts for a PostgreSQL server, and returns SQLite input unchanged.
 * dialectStatement walks a statement once. It copies quoted texts and names as they are, and
 * quotes each bare word found in the set of known columns. knownColumns builds that set from the
 * fixed schema's column lines plus every journal field, and caches it under a mutex. The word
 * rowid becomes a number computed from the row's physical address, and postgresRowIdIn turns such
 * numbers back into addresses.
 */
#include "schema/sql_dialect.h"

#include "schema/journal_tables.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace {

// Takes every line of the script that starts with blanks, then a name, then INTEGER, REAL or TEXT
// as a whole word. A line such as "CREATE TABLE x (" starts without blanks and is not taken.
QSet<QString> columnsOfSchema(const QString &schema)
{
    QSet<QString> names;
    static const QRegularExpression column(
        QStringLiteral("^\\s+([A-Za-z_][A-Za-z0-9_]*)\\s+(?:INTEGER|REAL|TEXT)\\b"),
        QRegularExpression::MultilineOption);
    auto it = column.globalMatch(schema);
    while (it.hasNext()) names.insert(it.next().captured(1));
    return names;
}

// Every column name a statement may use: the journals' and the fixed tables'. Built once per
// script text (the program has one); the second session's thread asks too.
QSet<QString> knownColumns(const QString &fixedSchema)
{
    // The cache is shared by the sessions' threads, so the check and the rebuild both run under
    // the lock, and the caller gets its own copy of the set.
    static QMutex lock;
    static QString schema;
    static QSet<QString> names;
    QMutexLocker hold(&lock);
    // The set is rebuilt when a different schema text is passed than the one cached.
    if (names.isEmpty() || schema != fixedSchema) {
        schema = fixedSchema;
        names = columnsOfSchema(fixedSchema);
        for (Journal t : kAllJournals)
            for (const JournalField &f : journalDescription(t).fields) names.insert(f.column);
    }
    return names;
}

// Letters and digits of any script count, so a name with non-Latin letters is taken as one word.
bool identifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

}  // namespace

QString postgresRowId()
{
    // One reading of the address as a point (block, item); its complex product with
    // (65536, -1) has block * 65536 + item as its x, exact below 2^53.
    return QStringLiteral("((ctid::text::point*point(65536,-1))[0])::bigint");
}

// Reverses postgresRowId: the number 131077 gives block 131077 / 65536 = 2 and item 131077 % 65536
// = 5, so the address '(2,5)'. A count of 3 gives the placeholders "?,?,?".
QString postgresRowIdIn(int count)
{
    return QStringLiteral("ctid = any(array(select format('(%s,%s)', __id / 65536, __id % 65536)::tid "
                          "from unnest(array[") +
        QString(QStringLiteral("?,")).repeated(count).chopped(1) + QStringLiteral("]::bigint[]) as __id))");
}

// The statement is copied character by character. Only whole words are changed, so a known column
// inside a quoted text or a longer name stays as written.
QString dialectStatement(SqlDialect dialect, const QString &sql, const QString &fixedSchema)
{
    if (dialect == SqlDialect::Sqlite) return sql;
    const QSet<QString> known = knownColumns(fixedSchema);
    QString out;
    out.reserve(sql.size() + 64);
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        // A doubled quote is part of the text and does not end it. An unterminated text runs to
        // the end: j stops at n, the rest is copied and i passes n.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {  // a text or a quoted name, as it is
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        if (identifierChar(c) && !c.isDigit()) {
            int j = i;
            while (j < n && identifierChar(sql.at(j))) ++j;
            const QString word = sql.mid(i, j - i);
            // A word right after a single ':' is a placeholder name and stays bare. After "::" it
            // is a cast target, so the word may still be quoted.
            const bool placeholder =
                i > 0 && sql.at(i - 1) == QLatin1Char(':') && (i < 2 || sql.at(i - 2) != ':');
            // A name given after "as" keeps its case too.
            const bool alias =
                out.endsWith(QLatin1String(" as "), Qt::CaseInsensitive) && word != word.toLower();
            // Known names are checked before rowid, so a placeholder named :rowid is left as it
            // is.
            if (!placeholder && (known.contains(word) || alias))
                out += quoteIdentifier(word);
            else if (!placeholder && word.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                out += postgresRowId();
            else
                out += word;
            i = j;
            continue;
        }
        if (c.isDigit()) {  // a number (1e5 too) is never a name
            int j = i;
            while (j < n && identifierChar(sql.at(j))) ++j;
            out += sql.mid(i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString postgresColumnType(ColumnType type)
{
    // Date-times are day counts kept bit for bit, so doubles; whole numbers as wide as SQLite's.
    switch (type) {
    case ColumnType::Int:
        return QStringLiteral("bigint");
    case ColumnType::DateTime:
    case ColumnType::Float:
        return QStringLiteral("double precision");
    case ColumnType::Memo:
        return QStringLiteral("text");
    case ColumnType::VarChar120:
        return QStringLiteral("varchar(120)");
    }
    // A value outside the listed cases gives an empty type.
    return QString();
}

QString createJournalTable(SqlDialect dialect, Journal table, const QString &tableName)
{
    if (dialect == SqlDialect::Sqlite) return CreateSQLQuery(createMode(table), tableName);
    QStringList defs;
    QStringList key;
    bool primary = false;
    for (const JournalField &f : journalDescription(table).fields) {
        QString d = quoteIdentifier(f.column) + QLatin1Char(' ') + postgresColumnType(f.type);
        if (!f.constraint.isEmpty()) d += QLatin1Char(' ') + f.constraint;
        // With a PRIMARY KEY among the constraints, no UNIQUE is added. Without one, fields t and
        // code marked as duplicate key give UNIQUE ("t","code").
        if (f.constraint.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive)) primary = true;
        if (f.duplicateKey) key << quoteIdentifier(f.column);
        defs << d;
    }
    if (!primary && !key.isEmpty())
        defs << QStringLiteral("UNIQUE (") + key.join(QLatin1Char(',')) + QLatin1Char(')');
    return QStringLiteral("CREATE TABLE ") + quoteIdentifier(tableName) + QStringLiteral(" (") +
        defs.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString dialectSchema(SqlDialect dialect, const QString &schema)
{
    if (dialect == SqlDialect::Sqlite) return schema;
    QString out;
    // Comment lines are dropped. Column lines get a quoted name and the server type, and the rest
    // of the line is kept after the type word. Every kept line gains a newline, so the result
    // always ends with one.
    for (QString line : schema.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--"))) continue;
        static const QRegularExpression column(
            QStringLiteral("^(\\s+)([A-Za-z_][A-Za-z0-9_]*)\\s+(INTEGER|REAL|TEXT)\\b"));
        const auto m = column.match(line);
        if (m.hasMatch()) {
            const QString type = m.captured(3) == QLatin1String("INTEGER") ? QStringLiteral("bigint")
                : m.captured(3) == QLatin1String("REAL") ? QStringLiteral("double precision")
                                                         : QStringLiteral("text");
            line = m.captured(1) + quoteIdentifier(m.captured(2)) + QLatin1Char(' ') + type +
                line.mid(m.capturedEnd(0));
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString insertJournalRow(SqlDialect dialect, Journal table, const QString &tableName)
{
    return insertJournalRows(dialect, table, tableName, 1);
}

QString insertJournalRows(SqlDialect dialect, Journal table, const QString &tableName, int rows)
{
    QStringList names;
    for (const JournalField &f : journalDescription(table).fields)
        names << (dialect == SqlDialect::Sqlite ? f.column : quoteIdentifier(f.column));
    // With three fields and rows = 2 the values part is "(?,?,?),(?,?,?)". The table name is
    // quoted in both dialects, but column names are quoted only on the server.
    const QString row =
        QLatin1Char('(') + QString(QStringLiteral("?,")).repeated(names.size()).chopped(1) + QLatin1Char(')');
    QStringList values;
    for (int i = 0; i < rows; ++i) values << row;
    return QStringLiteral("insert into ") + quoteIdentifier(tableName) + QLatin1String(" (") +
        names.join(QLatin1Char(',')) + QLatin1String(") values ") + values.join(QLatin1Char(',')) +
        (dialect == SqlDialect::Postgres ? QStringLiteral(" on conflict do nothing") : QString());
}
