#pragma once
// Files a user chooses or the program keeps are read with a size bound. Only a regular file
// is read: a FIFO or a device has no end, and opening one must not hang the program (nor touch
// a device: what is at the path is looked at before it is opened).
#include <QByteArray>
#include <QFile>
#include <QString>

enum class BoundedFileStatus { Ok, CannotOpen, NotRegular, TooLarge, ReadError };

// Opens `path` for reading when it is a regular file of at most `maxBytes` bytes (a symbolic
// link to one included). `error` gets the system's reason for CannotOpen ("Too many levels of
// symbolic links"), and what the path is for NotRegular ("a FIFO", "a directory").
BoundedFileStatus openBoundedFile(QFile &file, const QString &path, qint64 maxBytes, QString *error);

// Ok when `path` is a regular file (through links), without opening it; otherwise as above
// (CannotOpen for nothing there). For files another reader opens (SQLite).
BoundedFileStatus checkRegularFile(const QString &path, QString *error);

struct BoundedFileContents {
    BoundedFileStatus status = BoundedFileStatus::CannotOpen;
    QByteArray bytes;
    QString error;  // as openBoundedFile's; the system's reason for ReadError
};

// The whole file, never more than `maxBytes`: a file that grows past the bound while it is
// read is TooLarge as well.
BoundedFileContents readBoundedFile(const QString &path, qint64 maxBytes);

// An input a user hands to a command: "-" is standard input (read to its end, bounded), any
// other path a file as readBoundedFile reads it.
BoundedFileContents readBoundedInput(const QString &path, qint64 maxBytes);

// Why a read gave nothing, in the words of the command-line tools, without the path:
// "not a regular file (a FIFO)", "larger than 1048576 bytes", "No such file or directory".
QString boundedFileReason(const BoundedFileContents &read, qint64 maxBytes);
