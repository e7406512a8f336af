/*
 * Keeps an INI file as a list of lines, so that a load, some reads and writes, and a save give
 * back every untouched line as it was. load() reads the bytes through a size-bounded reader,
 * decodes them from Windows-1251 and passes the text to parse(). parse() tags each line as a
 * section header, a key line or other, and stamps it with the section it falls under. Every read
 * and write goes through find(), which matches section and key by trimmed, case-blind names. A
 * refused load also makes save() refuse that same path.
 */
#include "common/ini_file.h"

#include "common/atomic_file.h"
#include "common/bounded_file.h"
#include "common/cp1251.h"

#include <QFileInfo>

#include <climits>

namespace {
// The settings file holds a few dozen keys; a file near this size is not one.
constexpr qint64 kMaxFileSize = 1024 * 1024;

bool sameName(const QString &a, const QString &b)
{
    // Blanks at either end and letter case are ignored, so " Main " matches "main".
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// The profile functions drop one pair of quotes around a value.
QString unquote(const QString &v)
{
    // Only a matching pair of one kind counts: "\"ab\"" gives ab, while "\"ab'" and a lone quote
    // are kept as they are.
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        return v.mid(1, v.size() - 2);
    return v;
}
}  // namespace

// Parses into a 64-bit value first, so an out-of-range number is rejected rather than wrapped:
// "3000000000" fails while "-2147483648" passes.
bool parseProfileInteger(const QString &text, int *value)
{
    QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith('$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (!t.isEmpty() && (t[0].isDigit() || ((t[0] == '-' || t[0] == '+') && t.size() > 1)))
        v = t.toLongLong(&ok, 10);
    // ok stays false when no branch ran, as for "abc" or an empty text; *value is written only on
    // success.
    if (!ok || v < INT_MIN || v > INT_MAX) return false;
    *value = static_cast<int>(v);
    return true;
}

bool IniFile::load(const QString &path)
{
    // Earlier contents and any earlier refusal are cleared, so a failed load leaves an empty
    // object and a later good load allows saving again.
    lines_.clear();
    refusedPath_.clear();
    loadError_.clear();
    const BoundedFileContents f = readBoundedFile(path, kMaxFileSize);
    switch (f.status) {
    case BoundedFileStatus::Ok:
        parse(fromCp1251(f.bytes));
        return true;
    case BoundedFileStatus::CannotOpen:
        // A file that cannot be opened is an error only if it exists; a missing file leaves
        // loadError_ empty.
        if (QFileInfo::exists(path)) loadError_ = f.error;
        break;
    case BoundedFileStatus::ReadError:
        loadError_ = f.error;
        break;
    case BoundedFileStatus::NotRegular:
        loadError_ =
            QStringLiteral("Файл %1 не является обычным файлом; он оставлен без изменений.").arg(path);
        // Remembered so that save() will not replace whatever is at this path.
        refusedPath_ = path;
        break;
    case BoundedFileStatus::TooLarge:
        loadError_ =
            QStringLiteral("Файл %1 повреждён или слишком велик; он оставлен без изменений.").arg(path);
        refusedPath_ = path;
        break;
    }
    return false;
}

void IniFile::parse(const QString &text)
{
    lines_.clear();
    QString t = text;
    // CR LF is replaced first and a lone CR after it, so "a\r\nb" gives two lines, not three.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace('\r', '\n');
    QStringList raw = t.split('\n');
    // A final line ending leaves an empty last piece; dropping it keeps text(), which ends every
    // line with CR LF, from adding a blank line on each save.
    if (!raw.isEmpty() && raw.last().isEmpty()) raw.removeLast();
    QString section;
    for (const QString &r : raw) {
        Line l;
        l.raw = r;
        const QString s = r.trimmed();
        if (s.startsWith('[')) {
            const int close = s.indexOf(']');
            l.kind = Line::Section;
            // The name runs to the first ']'; with none, the rest of the line is taken, so "[Main"
            // names Main.
            l.section = (close > 0 ? s.mid(1, close - 1) : s.mid(1)).trimmed();
            section = l.section;
        } else if (!s.startsWith(';') && s.contains('=')) {
            // The key ends at the first '=' of the raw line, so a value may itself hold '='.
            const int eq = r.indexOf('=');
            l.kind = Line::Key;
            l.section = section;
            l.key = r.left(eq).trimmed();
            l.value = unquote(r.mid(eq + 1).trimmed());
            // A line such as "=5" has no key and is kept as other text.
            if (l.key.isEmpty()) l.kind = Line::Other;
        } else {
            // Comments and blank lines carry their section too; writeString relies on this to find
            // where a section ends.
            l.section = section;
        }
        lines_.push_back(l);
    }
}

QString IniFile::text() const
{
    QString out;
    for (const Line &l : lines_) {
        // A key line whose raw text writeString cleared is rebuilt as key=value, without quotes or
        // blanks; every other line goes out as read.
        if (l.kind == Line::Key && l.raw.isNull())
            out += l.key + '=' + l.value;
        else
            out += l.raw;
        out += QLatin1String("\r\n");
    }
    return out;
}

bool IniFile::save(const QString &path, QString *error) const
{
    // The paths are compared as QFileInfo objects rather than as plain strings.
    if (!refusedPath_.isEmpty() && QFileInfo(refusedPath_) == QFileInfo(path)) {
        if (error) *error = loadError_;
        return false;
    }
    // On a full disk the old file stays: an empty one would lose the protected access code.
    const FileWriteFailure f = writeWholeFile(path, toCp1251(text()));
    if (f.kind == FileWriteFailure::None) return true;
    if (error) *error = f.russianText();
    return false;
}

int IniFile::find(const QString &section, const QString &key) const
{
    for (int i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_[i];
        // The first match in file order wins; a duplicate of the key later in the same section is
        // never read or written.
        if (l.kind == Line::Key && sameName(l.section, section) && sameName(l.key, key)) return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return find(section, key) >= 0;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const int i = find(section, key);
    return i < 0 ? def : lines_[i].value;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const int i = find(section, key);
    int v = 0;
    // A present key whose value is not an integer, such as "abc", also gives def.
    if (i < 0 || !parseProfileInteger(lines_[i].value, &v)) return def;
    return v;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // def goes through as 1 or 0, so a missing key gives it back; "2" or "-1" read as true.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const int i = find(section, key);
    if (i >= 0) {
        lines_[i].value = value;
        lines_[i].raw = QString();  // rewritten as key=value
        return;
    }
    Line l;
    l.kind = Line::Key;
    l.section = section;
    l.key = key;
    l.value = value;
    // After the last line of the section, or in a new section at the end.
    int last = -1;
    // last follows a matching header and then each key or non-blank line under it, so a new key
    // goes before trailing blank lines. The scan stops at the next other header after a match.
    for (int j = 0; j < lines_.size(); ++j) {
        if (lines_[j].kind == Line::Section && sameName(lines_[j].section, section))
            last = j;
        else if (last >= 0 && lines_[j].kind != Line::Section && sameName(lines_[j].section, section) &&
            (lines_[j].kind == Line::Key || !lines_[j].raw.trimmed().isEmpty()))
            last = j;
        else if (last >= 0 && lines_[j].kind == Line::Section)
            break;
    }
    // No header of that name exists: one is appended, spelt as the caller gave it, followed by the
    // key.
    if (last < 0) {
        Line s;
        s.kind = Line::Section;
        s.section = section;
        s.raw = '[' + section + ']';
        lines_.push_back(s);
        lines_.push_back(l);
    } else {
        lines_.insert(last + 1, l);
    }
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
