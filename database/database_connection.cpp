/*
 * Keeps the workstation's one Qt SQL connection, either to an SQLite file (the working database,
 * or a read-only device data file) or to a PostgreSQL server, and swaps in the matching backend
 * through setDialect whenever the kind of database changes. openWorking parses the URL and hands
 * off to openServer or openFile. Each open first closes the current connection, reuses or replaces
 * the named QSqlDatabase registration according to its driver, runs the fixed tables script, then
 * bumps generation_ and emits opened. Writes go through execute, executeInTransaction or a
 * BatchWrite; on SQLite these take the write lock with BEGIN IMMEDIATE, on a server they run under
 * a ServerWatch::Busy. inBatch_ links BatchWrite to close(), which commits a server batch still
 * open before disconnecting.
 */
#include "database/database_connection.h"

#include "database/database_backend.h"
#include "database/server_copy.h"
#include "database/server_watch.h"
#include "schema/journal_tables.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Gives each DatabaseConnection its own Qt connection name: fetchAndAddRelaxed returns the old
// value, so the first object gets suffix 0 and the next 1, even when they are created on several
// threads.
QAtomicInt g_connectionCounter;

// Serializes the creation of tables on a server: two writers starting together would
// otherwise both try to create the same table.
constexpr int kCreateLockKey = 0x4B545A52;

// How long a writer waits for another one sharing the SQLite file (several collector jobs, a
// workstation beside a collector) before its statement fails.
constexpr int kBusyTimeoutMs = 10000;

// The server's text on one line.
QString oneLine(QString text)
{
    // Newlines and tabs become spaces, and simplified() then collapses runs of spaces and trims
    // the ends, so "ERROR:\n  detail" becomes "ERROR: detail".
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text.simplified();
}

QString sqlError(const QSqlError &e)
{
    // The driver's own text is preferred; Qt's combined text() is the fallback when the driver
    // gave none.
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.text();
    return t;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    // Only the QSQLITE driver exposes its handle with type "sqlite3*". For QPSQL, or with no
    // driver, null is returned, and this file uses that null to tell a server connection from a
    // file connection.
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

}  // namespace

// Starting on an SQLite backend means backend() has an object to return before any open.
DatabaseConnection::DatabaseConnection(QObject *parent)
    : QObject(parent),
      name_(QStringLiteral("ktzrpn_db_%1").arg(g_connectionCounter.fetchAndAddRelaxed(1))),
      backend_(makeSqliteBackend(*this))
{ }

DatabaseConnection::~DatabaseConnection()
{
    close();
    // The copy held in db_ is dropped before removeDatabase, because Qt warns about a connection
    // that is still in use.
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

void DatabaseConnection::setDialect(SqlDialect dialect)
{
    // The backend is rebuilt only when the dialect changes, or when none exists yet.
    if (dialect == dialect_ && backend_) return;
    dialect_ = dialect;
    backend_ = dialect == SqlDialect::Postgres ? makeServerBackend(*this) : makeSqliteBackend(*this);
}

QString DatabaseConnection::workingDatabaseFileName()
{
    return QStringLiteral("ORB_KTZRPN_DATABASE.db");
}

QString DatabaseConnection::workingDatabasePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(workingDatabaseFileName());
}

DatabaseConnection::OpenResult DatabaseConnection::openWorking(const QString &dataDir, const QString &url)
{
    DatabaseUrl u;
    // A URL that cannot be parsed still closes whatever was open, so a failed open never leaves
    // the old database in use.
    if (const QString why = DatabaseUrl::parse(url, u); !why.isEmpty()) {
        close();
        OpenResult r;
        r.error = why;
        lastError_ = why;
        return r;
    }
    if (u.isServer()) return openServer(u);
    // An empty path, an empty URL included, means the default file in dataDir. It is opened as the
    // working database, so it may be created.
    return openFile(u.path.isEmpty() ? workingDatabasePath(dataDir) : u.path, true);
}

QString DatabaseConnection::serverMessage(const QString &text) const
{
    // libpq only knows that the connection went; the watch knows why.
    QString why = oneLine(text);
    // When the watch itself cut the connection, its reason replaces libpq's text. The seconds
    // shown are (statementTimeoutMs + kReplyMarginMs) / 1000.0, so fractions of a second survive.
    switch (ServerWatch::cutOf(this)) {
    case ServerWatch::Cut::Silence:
        why = QStringLiteral("нет ответа дольше %1 с, соединение разорвано")
                  .arg((url_.statementTimeoutMs + ServerWatch::kReplyMarginMs) / 1000.0);
        break;
    case ServerWatch::Cut::Stop:
        why = QStringLiteral("соединение разорвано при остановке программы");
        break;
    case ServerWatch::Cut::None:
        break;
    }
    return QStringLiteral("Сервер базы данных %1: %2").arg(url_.serverName(), why);
}

void DatabaseConnection::configureServer(QSqlDatabase &db, const DatabaseUrl &url)
{
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setDatabaseName(url.database);
    db.setUserName(url.user);
    db.setPassword(QString());  // libpq's own PGPASSWORD, ~/.pgpass or PGPASSFILE
    db.setConnectOptions(url.options.join(QLatin1Char(';')));
}

DatabaseConnection::OpenResult DatabaseConnection::openServer(const DatabaseUrl &url)
{
    close();
    OpenResult r;
    url_ = url;
    // The driver is checked before any registration, so a missing plugin leaves name_
    // unregistered.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        r.error = serverMessage(QStringLiteral("нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)"));
        lastError_ = r.error;
        return r;
    }
    // A registration left under this name by an SQLite open is removed first, because a registered
    // QSqlDatabase keeps the driver it was added with.
    if (QSqlDatabase::contains(name_) && db_.driverName() != QLatin1String("QPSQL")) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    db_ = QSqlDatabase::contains(name_) ? QSqlDatabase::database(name_, false)
                                        : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    configureServer(db_, url);
    if (!db_.open()) {
        r.error = QStringLiteral("Нет подключения к серверу базы данных %1: %2")
                      .arg(url.serverName(), oneLine(sqlError(db_.lastError())));
        lastError_ = r.error;
        return r;
    }
    // The dialect switches before runScript, which branches on dialect_ to split the script and to
    // take the creation lock.
    setDialect(SqlDialect::Postgres);
    path_ = url.serverName();
    working_ = true;
    QString error;
    // A server that stops answering ends the wait for its reply instead of holding the program.
    ServerWatch::add(this, PQsocket(libpqConnection(db_)), url.statementTimeoutMs);
    // Busy lasts to the end of this function, so it covers the settings and the creation of the
    // tables.
    const ServerWatch::Busy busy(this);
    QSqlQuery settings(db_);
    settings.exec(QStringLiteral("SET client_min_messages TO warning"));
    // The statement timeout is set in milliseconds from the URL, the same figure serverMessage
    // uses when it reports silence.
    settings.exec(QStringLiteral("SET statement_timeout = %1").arg(url.statementTimeoutMs));
    // On failure the setup is undone: the watch is removed before the socket closes, and the
    // dialect returns to SQLite, so backend() matches a closed connection.
    if (!runScript(dialectSchema(dialect_, fixedTablesScript()), error)) {
        ServerWatch::remove(this);
        db_.close();
        path_.clear();
        setDialect(SqlDialect::Sqlite);
        r.error = serverMessage(error);
        lastError_ = r.error;
        return r;
    }
    // generation_ grows only after a full success, so holders of prepared queries prepare them
    // again after each open.
    ++generation_;
    r.ok = true;
    emit opened();
    return r;
}

DatabaseConnection::OpenResult DatabaseConnection::openDataFile(const QString &path)
{
    return openFile(path, false);
}

DatabaseConnection::OpenResult DatabaseConnection::reopen()
{
    // A server reopen reuses the stored URL. A file reopen keeps the working flag, so a data file
    // opens read-only again.
    if (dialect_ == SqlDialect::Postgres) return openServer(url_);
    if (path_.isEmpty()) {
        OpenResult r;
        r.error = QStringLiteral("Нет файла базы данных для открытия.");
        return r;
    }
    return openFile(path_, working_);
}

DatabaseConnection::OpenResult DatabaseConnection::openFile(const QString &path, bool working)
{
    close();
    OpenResult r;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // absoluteFilePath does not resolve links, while isFile() follows them, so a link to a regular
    // file counts as existing.
    const bool exists = QFileInfo(absolute).isFile();  // a symbolic link to a file included
    if (!working && !exists) {
        r.error = QStringLiteral("Файл \"%1\" не найден.").arg(absolute);
        lastError_ = r.error;
        return r;
    }
    struct stat st { };
    // lstat is reached only when no regular file is there, so its success means some other object,
    // such as a dangling link, holds the path.
    if (working && !exists && lstat(QFile::encodeName(absolute).constData(), &st) == 0) {
        // A directory, a FIFO, a link to nothing: not a database, and not ours to replace.
        r.error = QStringLiteral("по этому пути находится не файл базы данных; он оставлен без изменений.");
        lastError_ = r.error;
        return r;
    }
    // Only a missing working database is created. Its parent directories are made first so that
    // SQLite can create the file.
    if (working && !exists) {
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        r.created = true;
    }

    // A URI with mode=rw: SQLite would otherwise create any file that is missing.
    // A data file is only browsed: it is opened read-only, so nothing ever writes it.
    const char *mode = r.created ? "?mode=rwc" : !working ? "?mode=ro" : "?mode=rw";
    // QUrl builds a file: URI with special characters percent-encoded. QSQLITE_OPEN_URI lets
    // SQLite read it together with the mode parameter.
    const QString uri = QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) + QLatin1String(mode);
    setDialect(SqlDialect::Sqlite);
    // Clearing url_ makes serverUrl() empty for a file connection.
    url_ = DatabaseUrl();
    if (QSqlDatabase::contains(name_) && db_.driverName() != QLatin1String("QSQLITE")) {
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    if (!QSqlDatabase::contains(name_))
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    else
        db_ = QSqlDatabase::database(name_, false);
    db_.setDatabaseName(uri);
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db_.open()) {
        r.error = sqlError(db_.lastError());
        lastError_ = r.error;
        return r;
    }
    path_ = absolute;
    working_ = working;

    QString error;
    // The settings come first, so the defensive flags already hold when checkContents reads the
    // schema. && stops at the first failure, whose message stays in error.
    bool ok = applyConnectionSettings(working, error) && checkContents(working, error);
    if (ok && working) {
        // Missing fixed tables are added (all of them on a new file); existing ones are kept.
        ok = runScript(fixedTablesScript(), error);
        if (ok) {
            QSqlQuery q(db_);
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
    }
    if (!ok) {
        db_.close();
        path_.clear();
        // Only a file this call created is deleted, and only while it is still a regular file, so
        // a failed open never removes a database that was there before.
        if (r.created && lstat(QFile::encodeName(absolute).constData(), &st) == 0 && S_ISREG(st.st_mode))
            QFile::remove(absolute);
        r.error = error;
        lastError_ = error;
        return r;
    }
    ++generation_;
    r.ok = true;
    emit opened();
    return r;
}

bool DatabaseConnection::applyConnectionSettings(bool working, QString &error)
{
    // These options are set on the raw sqlite3 handle, because Qt SQL has no call for them.
    sqlite3 *h = handleOf(db_);
    if (!h) {
        error = QStringLiteral("Нет доступа к драйверу SQLite.");
        return false;
    }
    // No extensions, no functions from the schema, no writes to the schema tables; a data
    // file from elsewhere may not run triggers or views either.
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Triggers and views stay enabled on the working database.
    if (!working) {
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    }
    return true;
}

bool DatabaseConnection::checkContents(bool working, QString &error)
{
    // SQLite opens any file lazily: this first read finds out what the file is.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master"))) {
        error = QStringLiteral("Файл не является базой данных: %1").arg(sqlError(q.lastError()));
        return false;
    }
    while (q.next()) {
        // For the working database every row is only read, so a schema that cannot be read still
        // ends in the error check below. A data file is refused at its first trigger, view or
        // CREATE VIRTUAL table.
        if (working) continue;
        const QString type = q.value(0).toString();
        const QString sql = q.value(2).toString().trimmed();
        if (type == QLatin1String("trigger") || type == QLatin1String("view") ||
            sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
            error = QStringLiteral("Файл содержит недопустимый объект базы данных: %1 \"%2\".")
                        .arg(type, q.value(1).toString());
            return false;
        }
    }
    // next() also returns false on an error; lastError() tells that apart from the end of the
    // rows.
    if (q.lastError().isValid()) {
        error = QStringLiteral("Файл не является базой данных: %1").arg(sqlError(q.lastError()));
        return false;
    }
    return true;
}

bool DatabaseConnection::runScript(const QString &script, QString &error)
{
    // On a server the script is split at every semicolon, so its statements may hold none inside
    // literals or bodies. Blank pieces, such as the text after the last ';', are dropped.
    if (dialect_ == SqlDialect::Postgres) {
        QStringList statements;
        for (const QString &s : script.split(QLatin1Char(';')))
            if (!s.trimmed().isEmpty()) statements << s;
        if (executeCreation(statements)) return true;
        error = lastError_;
        return false;
    }
    sqlite3 *h = handleOf(db_);
    if (!h || script.isEmpty()) {
        error = QStringLiteral("Описание таблиц базы данных недоступно.");
        return false;
    }
    // The write lock from the start: another writer creating the same tables waits its turn.
    const QByteArray text = "BEGIN IMMEDIATE;" + script.toUtf8() + "\nCOMMIT;";
    char *message = nullptr;
    if (sqlite3_exec(h, text.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = QString::fromUtf8(message ? message : "SQLite error");
        sqlite3_free(message);
        // ROLLBACK ends the transaction the failed statement left open. Its result is ignored,
        // since none may be open.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

void DatabaseConnection::close()
{
    // Closing a connection that is not open emits nothing.
    if (!db_.isValid() || !db_.isOpen()) return;
    emit aboutToClose();
    // A batch still open keeps what it wrote: closing would roll it back.
    if (dialect_ == SqlDialect::Postgres && inBatch_) db_.commit();
    inBatch_ = false;
    // On SQLite any open transaction, an active BatchWrite's included, is committed in the same
    // way before closing.
    if (sqlite3 *h = handleOf(db_); h && !sqlite3_get_autocommit(h))
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    // Before the socket closes: the watch never touches a number the system may give again.
    ServerWatch::remove(this);
    db_.close();
}

void *DatabaseConnection::nativeHandle() const
{
    return isOpen() ? handleOf(db_) : nullptr;
}

bool DatabaseConnection::inTransaction() const
{
    if (!isOpen()) return false;
    // A sqlite3 handle decides for a file connection; otherwise libpq's status decides, and a
    // missing PGconn counts as inside a transaction.
    if (sqlite3 *h = handleOf(db_)) return !sqlite3_get_autocommit(h);
    PGconn *conn = libpqConnection(db_);
    return !conn || PQtransactionStatus(conn) != PQTRANS_IDLE;
}

bool DatabaseConnection::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

QStringList DatabaseConnection::tableNames() const
{
    QStringList names;
    if (!isOpen()) return names;
    const ServerWatch::Busy busy(this);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // For example, sqlite_stat1 is left out while sqliteX is kept, because the backslash makes the
    // underscore literal instead of a LIKE wildcard.
    const QString sql = dialect_ == SqlDialect::Postgres
        ? QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema()")
        : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                         "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    if (!q.exec(sql)) {
        lastError_ = sqlError(q.lastError());
        return names;
    }
    while (q.next()) names << q.value(0).toString();
    // The sort uses QString's code-unit order, so both databases list their tables in the same
    // order whatever order they returned.
    std::sort(names.begin(), names.end());
    return names;
}

bool DatabaseConnection::execute(const QString &sql)
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    const ServerWatch::Busy busy(this);
    QSqlQuery q(db_);
    // The parameter named sql hides the member function, so the member is called through this-> to
    // turn SQLite's form into the dialect.
    if (!q.exec(this->sql(sql))) {
        lastError_ = sqlError(q.lastError());
        return false;
    }
    return true;
}

bool DatabaseConnection::executeInTransaction(const QStringList &statements)
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    const ServerWatch::Busy busy(this);
    // On SQLite beginWrite holds the write lock from the start, so no other writer changes the
    // database between these statements.
    if (!beginWrite()) return false;
    for (const QString &statement : statements) {
        QSqlQuery q(db_);
        if (!q.exec(sql(statement))) {
            lastError_ = sqlError(q.lastError());
            // finish() releases the failed query before the rollback, so its statement no longer
            // holds the transaction.
            q.finish();
            db_.rollback();
            return false;
        }
    }
    if (!db_.commit()) {
        lastError_ = sqlError(db_.lastError());
        // After a failed commit, the rollback ends the transaction so the connection can be used
        // again.
        db_.rollback();
        return false;
    }
    return true;
}

bool DatabaseConnection::beginWrite()
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    if (dialect_ == SqlDialect::Postgres) {
        if (db_.transaction()) return true;
        lastError_ = sqlError(db_.lastError());
        return false;
    }
    // SQLite's BEGIN would take the write lock at the first write, and a transaction that has
    // read by then fails at once when another writer stored meanwhile, without waiting.
    QSqlQuery q(db_);
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
    lastError_ = sqlError(q.lastError());
    return false;
}

bool DatabaseConnection::executeCreation(const QStringList &statements)
{
    // On SQLite the BEGIN IMMEDIATE of executeInTransaction already makes concurrent creators
    // wait.
    if (dialect_ != SqlDialect::Postgres) return executeInTransaction(statements);
    // pg_advisory_xact_lock is held until the transaction ends, so the server releases it at
    // commit or rollback without an unlock statement.
    return executeInTransaction(
        QStringList {QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kCreateLockKey)} + statements);
}

BatchWrite::BatchWrite(DatabaseConnection &db, const QString &lockTable) : db_(db)
{
    if (db_.isServer()) {
        // A batch on a closed connection, or inside another server batch, stays inactive, and its
        // commit() reports success.
        if (!db_.isOpen() || db_.inBatch_) return;
        // busy_ keeps the watch waiting on every statement of the batch until commit or rollback.
        busy_ = std::make_unique<ServerWatch::Busy>(&db_);
        if (!db_.db_.transaction()) {
            error_ = db_.serverMessage(sqlError(db_.db_.lastError()));
            return;
        }
        active_ = true;
        db_.inBatch_ = true;
        if (lockTable.isEmpty()) return;
        QSqlQuery q(db_.db_);
        // SHARE ROW EXCLUSIVE conflicts with itself and with row changes but not with plain reads.
        // A failed LOCK leaves the batch active with error_ set, and commit() then rolls it back.
        if (!q.exec(
                QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoteIdentifier(lockTable))))
            error_ = db_.serverMessage(sqlError(q.lastError()));
        return;
    }
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    if (!h || !sqlite3_get_autocommit(h)) return;  // closed, or a transaction is open already
    char *message = nullptr;
    // The write lock is taken now rather than at the first write: a batch that read before
    // its first write would otherwise fail at once when another writer stored meanwhile.
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, &message) == SQLITE_OK) {
        active_ = true;
    } else {
        error_ = QString::fromUtf8(message ? message : "BEGIN failed");
    }
    // sqlite3_free accepts null, so it runs on both paths.
    sqlite3_free(message);
}

BatchWrite::~BatchWrite()
{
    // Committing in the destructor keeps the rows of a batch left by an early return. A failure
    // here only sets error_, which nothing reads after destruction.
    commit();
}

void BatchWrite::rollback()
{
    if (!active_) return;
    active_ = false;
    if (db_.isServer()) {
        db_.inBatch_ = false;
        // inBatch_ is cleared first, so close() never commits a batch that is being rolled back.
        if (db_.isOpen()) db_.db_.rollback();
        busy_.reset();
        return;
    }
    if (auto *h = static_cast<sqlite3 *>(db_.nativeHandle()))
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool BatchWrite::endAfterFailure()
{
    // On SQLite the rows written before the failed statement stay in the transaction and are
    // committed. On a server the whole batch is rolled back and false is returned.
    if (db_.backend().keepsRowsBeforeFailure()) return commit();
    rollback();
    return false;
}

bool BatchWrite::commit()
{
    // An inactive batch reports success unless its constructor recorded an error, such as a failed
    // BEGIN.
    if (!active_) return error_.isEmpty();
    active_ = false;
    if (db_.isServer()) {
        // The batch's last answer is waited for like the others.
        const std::unique_ptr<ServerWatch::Busy> busy = std::move(busy_);
        db_.inBatch_ = false;
        if (!db_.isOpen()) {
            error_ = QStringLiteral("База данных закрыта до завершения записи.");
            return false;
        }
        // A batch whose table lock failed is rolled back, never committed.
        if (!error_.isEmpty()) {
            db_.db_.rollback();
            return false;
        }
        if (db_.db_.commit()) return true;
        error_ = db_.serverMessage(sqlError(db_.db_.lastError()));
        db_.db_.rollback();
        return false;
    }
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    if (!h) {
        error_ = QStringLiteral("База данных закрыта до завершения записи.");
        return false;
    }
    char *message = nullptr;
    const bool ok = sqlite3_exec(h, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) {
        error_ = QString::fromUtf8(message ? message : "COMMIT failed");
        // A failed COMMIT can leave the SQLite transaction open, so ROLLBACK ends it and frees the
        // write lock.
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(message);
    return ok;
}
