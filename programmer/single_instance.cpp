#include "programmer/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

SingleInstance::SingleInstance(const QString &dir)
{
    QString base = dir;
    if (base.isEmpty() && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        // No session (a service, ssh): a private folder of the user under the temporary one,
        // made here, since Qt would warn on every run before making its own.
        base = QDir::tempPath() + QStringLiteral("/runtime-%1").arg(::getuid());
        QDir().mkpath(base);
        // Another user's folder of that name is not ours to lock in: Qt's choice then.
        if (QFileInfo(base).ownerId() == ::getuid() && !QFileInfo(base).isSymLink())
            QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else
            base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    path_ = QDir(base).filePath(QStringLiteral("Burnix_zizaroz.lock"));
}

bool SingleInstance::acquire()
{
    lock_ = std::make_unique<QLockFile>(path_);
    // Age alone never makes the lock stale: a programmer may run for days. A lock whose
    // process is gone is still taken over.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}
