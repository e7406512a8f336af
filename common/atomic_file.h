#pragma once
// Every file the programs write goes through AtomicFile: the bytes go to a temporary file in
// the target's folder, every write is checked, the file is synced and then renamed over the
// target. The old file stays whole on any failure and no temporary is left behind.
//
// A target is refused when it is an open database of the program (or one of its SQLite
// companions, also through symbolic links or hard links), or when it exists and is not a
// regular file (a FIFO, a device, a folder): writing there would destroy data or a device node.
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The databases the program has open (the working database file, a loaded data file); their
// -wal, -shm and -journal companions are covered too. Empty names are ignored.
struct ProtectedFiles {
    QStringList databases;

    // `target` (followed through symbolic links) is one of them or a companion.
    bool covers(const QString &target) const;
};

struct FileWriteFailure {
    enum Kind { None, Protected, NotRegular, System };
    Kind kind = None;
    QString path;    // the target as given
    QString detail;  // the system's words for System; the kind of file for NotRegular

    QString text() const;         // for the command-line programs
    QString russianText() const;  // for the window programs
};

class AtomicFile : public QIODevice
{
public:
    explicit AtomicFile(const QString &target, const ProtectedFiles &protectedFiles = {});
    ~AtomicFile() override;  // an uncommitted temporary is removed

    // Checks the target, removes temporaries a killed writer left beside it and creates the
    // temporary. The device is then open for writing, unbuffered.
    bool open();
    // Syncs the temporary and renames it over the target (a symbolic link's final target).
    bool commit();
    // Drops the temporary; the target stays as it was.
    void cancel();

    // The temporary, for a writer that fills it itself (SQLite) before commit().
    QString temporaryPath() const { return temporary_; }
    // The file that is replaced: the target with its symbolic links followed.
    QString finalPath() const { return final_; }
    const FileWriteFailure &failure() const { return failure_; }

    // The temporaries' names: "NAME.arp.PID.XXXXXX", with SQLite's companions after it.
    static bool isTemporaryName(const QString &fileName, const QString &targetName, qint64 *pid = nullptr);

    // Test seam: the call that writes the bytes (::write by default).
    using WriteCall = ssize_t (*)(int fd, const void *data, size_t size);
    static void setWriteCallForTests(WriteCall call);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(FileWriteFailure::Kind kind, const QString &detail);
    bool failErrno(int error);
    void removeTemporary();

    QString target_;
    ProtectedFiles protected_;
    QString final_;
    QString temporary_;
    int fd_ = -1;
    FileWriteFailure failure_;
};

// The whole of `bytes` written to `path` through an AtomicFile; the failure otherwise.
FileWriteFailure writeWholeFile(
    const QString &path, const QByteArray &bytes, const ProtectedFiles &protectedFiles = {});
