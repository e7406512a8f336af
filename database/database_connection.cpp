#include "database/database_connection.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

QAtomicInt g_connectionCounter;

QString sqlError(const QSqlError &e)
{
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.text();
    return t;
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

}  // namespace

DatabaseConnection::DatabaseConnection(QObject *parent)
    : QObject(parent), name_(QStringLiteral("ktzrpn_db_%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{ }

DatabaseConnection::~DatabaseConnection()
{
    close();
    db_ = QSqlDatabase();
    if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

QString DatabaseConnection::workingDatabaseFileName()
{
    return QStringLiteral("ORB_KTZRPN_DATABASE.db");
}

QString DatabaseConnection::workingDatabasePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(workingDatabaseFileName());
}

QString DatabaseConnection::schemaText()
{
    QFile f(QStringLiteral(":/database/schema.sql"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

DatabaseConnection::OpenResult DatabaseConnection::openWorking(const QString &dataDir)
{
    return openFile(workingDatabasePath(dataDir), true);
}

DatabaseConnection::OpenResult DatabaseConnection::openDataFile(const QString &path)
{
    return openFile(path, false);
}

DatabaseConnection::OpenResult DatabaseConnection::reopen()
{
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
    const bool exists = QFileInfo(absolute).isFile();  // a symbolic link to a file included
    if (!working && !exists) {
        r.error = QStringLiteral("Файл \"%1\" не найден.").arg(absolute);
        lastError_ = r.error;
        return r;
    }
    struct stat st { };
    if (working && !exists && lstat(QFile::encodeName(absolute).constData(), &st) == 0) {
        // A directory, a FIFO, a link to nothing: not a database, and not ours to replace.
        r.error = QStringLiteral("по этому пути находится не файл базы данных; он оставлен без изменений.");
        lastError_ = r.error;
        return r;
    }
    if (working && !exists) {
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        r.created = true;
    }

    // A URI with mode=rw: SQLite would otherwise create any file that is missing.
    // A data file is only browsed: it is opened read-only, so nothing ever writes it.
    const char *mode = r.created ? "?mode=rwc" : !working ? "?mode=ro" : "?mode=rw";
    const QString uri = QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded) + QLatin1String(mode);
    if (!QSqlDatabase::contains(name_))
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    else
        db_ = QSqlDatabase::database(name_, false);
    db_.setDatabaseName(uri);
    db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open()) {
        r.error = sqlError(db_.lastError());
        lastError_ = r.error;
        return r;
    }
    path_ = absolute;
    working_ = working;

    QString error;
    bool ok = applyConnectionSettings(working, error) && checkContents(working, error);
    if (ok && working) {
        // Missing fixed tables are added (all of them on a new file); existing ones are kept.
        ok = runScript(schemaText(), error);
        if (ok) {
            QSqlQuery q(db_);
            q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        }
    }
    if (!ok) {
        db_.close();
        path_.clear();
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
    if (q.lastError().isValid()) {
        error = QStringLiteral("Файл не является базой данных: %1").arg(sqlError(q.lastError()));
        return false;
    }
    return true;
}

bool DatabaseConnection::runScript(const QString &script, QString &error)
{
    sqlite3 *h = handleOf(db_);
    if (!h || script.isEmpty()) {
        error = QStringLiteral("Описание таблиц базы данных недоступно.");
        return false;
    }
    const QByteArray text = "BEGIN;" + script.toUtf8() + "\nCOMMIT;";
    char *message = nullptr;
    if (sqlite3_exec(h, text.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = QString::fromUtf8(message ? message : "SQLite error");
        sqlite3_free(message);
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

void DatabaseConnection::close()
{
    if (!db_.isValid() || !db_.isOpen()) return;
    emit aboutToClose();
    // A batch still open keeps what it wrote: closing would roll it back.
    if (sqlite3 *h = handleOf(db_); h && !sqlite3_get_autocommit(h))
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    db_.close();
}

void *DatabaseConnection::nativeHandle() const
{
    return isOpen() ? handleOf(db_) : nullptr;
}

bool DatabaseConnection::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

QStringList DatabaseConnection::tableNames() const
{
    QStringList names;
    if (!isOpen()) return names;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                               "name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))) {
        lastError_ = sqlError(q.lastError());
        return names;
    }
    while (q.next()) names << q.value(0).toString();
    std::sort(names.begin(), names.end());
    return names;
}

bool DatabaseConnection::execute(const QString &sql)
{
    if (!isOpen()) {
        lastError_ = QStringLiteral("База данных не открыта.");
        return false;
    }
    QSqlQuery q(db_);
    if (!q.exec(sql)) {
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
    if (!db_.transaction()) {
        lastError_ = sqlError(db_.lastError());
        return false;
    }
    for (const QString &sql : statements) {
        QSqlQuery q(db_);
        if (!q.exec(sql)) {
            lastError_ = sqlError(q.lastError());
            q.finish();
            db_.rollback();
            return false;
        }
    }
    if (!db_.commit()) {
        lastError_ = sqlError(db_.lastError());
        db_.rollback();
        return false;
    }
    return true;
}

BatchWrite::BatchWrite(DatabaseConnection &db) : db_(db)
{
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    if (!h || !sqlite3_get_autocommit(h)) return;  // closed, or a transaction is open already
    char *message = nullptr;
    if (sqlite3_exec(h, "BEGIN", nullptr, nullptr, &message) == SQLITE_OK) {
        active_ = true;
    } else {
        error_ = QString::fromUtf8(message ? message : "BEGIN failed");
    }
    sqlite3_free(message);
}

BatchWrite::~BatchWrite()
{
    commit();
}

bool BatchWrite::commit()
{
    if (!active_) return error_.isEmpty();
    active_ = false;
    auto *h = static_cast<sqlite3 *>(db_.nativeHandle());
    if (!h) {
        error_ = QStringLiteral("База данных закрыта до завершения записи.");
        return false;
    }
    char *message = nullptr;
    const bool ok = sqlite3_exec(h, "COMMIT", nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) {
        error_ = QString::fromUtf8(message ? message : "COMMIT failed");
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_free(message);
    return ok;
}
