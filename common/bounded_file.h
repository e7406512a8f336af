#pragma once
// Files a user chooses or the program keeps are read with a size bound. Only a regular file
// is read: a FIFO or a device has no end, and opening one must not hang the program.
#include <QByteArray>
#include <QFile>
#include <QString>

enum class BoundedFileStatus { Ok, CannotOpen, NotRegular, TooLarge, ReadError };

// Opens `path` for reading when it is a regular file of at most `maxBytes` bytes (a symbolic
// link to one included). `error` gets the system's reason for CannotOpen.
BoundedFileStatus openBoundedFile(QFile &file, const QString &path, qint64 maxBytes, QString *error);

struct BoundedFileContents {
    BoundedFileStatus status = BoundedFileStatus::CannotOpen;
    QByteArray bytes;
    QString error;  // the system's reason for CannotOpen and ReadError
};

// The whole file, never more than `maxBytes`: a file that grows past the bound while it is
// read is TooLarge as well.
BoundedFileContents readBoundedFile(const QString &path, qint64 maxBytes);
