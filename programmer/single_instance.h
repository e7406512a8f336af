#pragma once
// One programmer per user session: a lock file named after "Burnix_zizaroz" in the
// runtime directory. A lock left by a crashed process is taken over.
#include <QLockFile>
#include <QString>

#include <memory>

class SingleInstance
{
public:
    // `dir` empty: the user's runtime directory.
    explicit SingleInstance(const QString &dir = QString());
    bool acquire();  // false when another instance holds the lock
    QString lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};
