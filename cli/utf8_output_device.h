#pragma once
// Standard output of an export: the workstation writes its export files in Windows-1251, a
// terminal or a pipe gets the same text in UTF-8. Its characters are one byte each, so every
// write converts whole.
#include "common/cp1251.h"

#include <QIODevice>

class Utf8OutputDevice : public QIODevice
{
public:
    explicit Utf8OutputDevice(QIODevice &target) : target_(target)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        const QByteArray utf8 = fromCp1251(QByteArray(data, size)).toUtf8();
        if (target_.write(utf8) != utf8.size()) {
            setErrorString(target_.errorString());
            return -1;
        }
        return size;
    }

private:
    QIODevice &target_;
};
