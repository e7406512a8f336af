/*
 * Flattens INI text into one hash keyed by section and key, each trimmed and lower-cased and
 * joined by a newline. load reads at most 1 MB and hands the bytes to loadText, which decodes each
 * line from the single-byte code page; the read methods rebuild the same key and fall back to the
 * caller's default.
 */
#include "programmer/ini_reader.h"

#include "common/bounded_file.h"
#include "common/cp1251.h"

namespace {
// A hand-written parameters file is a few hundred bytes; anything near this is not one.
constexpr qint64 kMaxFileSize = 1024 * 1024;

QString keyOf(const QString &section, const QString &key)
{
    // A newline cannot occur in either part, because the text is split at newlines, so two
    // different section and key pairs never share a hash key.
    return section.trimmed().toLower() + QLatin1Char('\n') + key.trimmed().toLower();
}
}  // namespace

bool IniReader::load(const QString &path)
{
    // Cleared first, so after a failed load every read gives its default.
    values_.clear();
    const BoundedFileContents f = readBoundedFile(path, kMaxFileSize);
    if (f.status != BoundedFileStatus::Ok) return false;
    loadText(f.bytes);
    return true;
}

void IniReader::loadText(const QByteArray &bytes)
{
    values_.clear();
    QString section;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray raw : lines) {
        if (raw.endsWith('\r')) raw.chop(1);
        const QString line = fromCp1251(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.indexOf(QLatin1Char(']'));
            // A header without ']' takes the rest of the line as its name, and "[]" gives the
            // empty section.
            section = end > 0 ? line.mid(1, end - 1) : line.mid(1);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString k = keyOf(section, line.left(eq));
        if (!values_.contains(k)) values_.insert(k, line.mid(eq + 1).trimmed());  // first wins
    }
}

QString IniReader::readString(const QString &section, const QString &key, const QString &def) const
{
    const auto it = values_.constFind(keyOf(section, key));
    return it == values_.constEnd() ? def : it.value();
}

int IniReader::readInteger(const QString &section, const QString &key, int def) const
{
    const auto it = values_.constFind(keyOf(section, key));
    if (it == values_.constEnd()) return def;
    bool ok = false;
    const int v = it.value().toInt(&ok, 10);
    return ok ? v : def;
}
