#pragma once
// One master reading a controller at a time when the working database is a server: a
// session-level advisory lock on the server keyed by the controller's serial number (or,
// before its identity is known, by its link address). The lock dies with its session, so a
// collector killed mid-cycle frees its controllers at once. Who holds a lock is told by the
// application name of the session holding it. On SQLite nothing is locked (the record check
// of the download guards that case).
#include <QString>

class DatabaseConnection;

class ControllerClaim
{
public:
    static qint64 serialKey(quint32 serialNumber);
    // "HOST:PORT#UNIT" or "PATH#ADDRESS".
    static qint64 linkKey(const QString &link);
    // Names this session for those who find one of its locks held ("collector NAME").
    static bool nameSession(DatabaseConnection &db, const QString &name);

    // Tries to take the lock on `db` (a server); without a server it is taken at once.
    ControllerClaim(DatabaseConnection &db, qint64 key);
    // Taken, holding nothing: where no server is.
    ControllerClaim() : taken_(true) { }
    ~ControllerClaim();
    ControllerClaim(const ControllerClaim &) = delete;
    ControllerClaim &operator=(const ControllerClaim &) = delete;

    bool taken() const { return taken_; }
    // Who holds it, when it was not taken ("another session" when the server does not say);
    // or the server's error when the lock could not be asked for.
    QString holder() const { return holder_; }
    QString error() const { return error_; }
    // Lets go before the object goes.
    void release();

private:
    DatabaseConnection *db_ = nullptr;
    qint64 key_ = 0;
    bool taken_ = false;
    bool locked_ = false;  // a lock of the server's is held by this object
    QString holder_;
    QString error_;
};
