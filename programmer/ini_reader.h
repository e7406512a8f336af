#pragma once
// A read-only INI file in the Cyrillic single-byte code page, the way the programmer's
// parameters.ini is written by hand: "[Section]" headers, "Key=Value" lines, section and
// key names compared without case, ";" comment lines. Missing file or key -> default.
#include <QHash>
#include <QString>

class IniReader
{
public:
    // Reads the whole file; false when it cannot be opened, is not a regular file or is over
    // 1 MB (every read then gives defaults).
    bool load(const QString &path);
    void loadText(const QByteArray &bytes);

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // A value that is not a whole decimal number gives the default.
    int readInteger(const QString &section, const QString &key, int def) const;

private:
    QHash<QString, QString> values_;  // "section\nkey" in lower case -> value
};
