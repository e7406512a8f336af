#include "programmer/single_instance.h"

#include <QDir>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString &dir)
{
    QString base = dir;
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) base = QDir::tempPath();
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
