#pragma once
// A small INI file in the profile-function format: "[Section]" lines and "key=value" lines,
// sections and keys compared without case and without surrounding blanks, text in
// Windows-1251, lines ended by CR LF. Lines we do not touch (comments, unknown sections and
// keys) are written back as they were, so other parts of the program may keep keys here too.
// The workstation's settings file and Burnix's parameters.ini are both read through it.
#include <QString>
#include <QStringList>

class IniFile
{
public:
    // Reads the file; a missing file leaves the object empty and returns false. So does a
    // file that is not a regular one or is over 1 MB: loadError() says so, and save() to
    // that path then refuses, so that whatever is there is not replaced.
    bool load(const QString &path);
    // Why the last load() failed; empty when the file was simply missing.
    QString loadError() const { return loadError_; }
    // Parses text already decoded from the file.
    void parse(const QString &text);
    // Writes to a temporary file and moves it over `path` only when complete.
    bool save(const QString &path, QString *error = nullptr) const;
    QString text() const;

    bool contains(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    // Decimal (or "0x"/"$" hexadecimal) integer; a missing key or a text that is not one
    // gives `def`.
    int readInteger(const QString &section, const QString &key, int def) const;
    // Any non-zero integer is true.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    struct Line {
        QString raw;      // the line as read (for untouched lines)
        QString section;  // for a section header: its name
        QString key;      // for a key line: its name as written
        QString value;    // for a key line: its value
        enum Kind { Other, Section, Key } kind = Other;
    };
    // Index of the key line of `key` in `section`, or -1.
    int find(const QString &section, const QString &key) const;
    QList<Line> lines_;
    QString refusedPath_;
    QString loadError_;
};

// The integer rule of the profile reader: an optional sign and decimal digits, or "0x"/"$"
// and hexadecimal digits, with nothing else; blanks around are allowed.
bool parseProfileInteger(const QString &text, int *value);
