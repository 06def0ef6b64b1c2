/*
 * Reads an INI file into a list of lines, sorts each line into section header, key or other, and
 * answers look-ups and rewrites by scanning that list. readIni removes a UTF-8 BOM and the line
 * endings and remembers both, so write can put them back. classify, findSection and findKey find
 * the first block of a section and the first line of a key within it. IniFile reads the file again
 * on every call, while IniSnapshot::read builds a case-folded hash once and isCurrentFor compares
 * the file's signature to tell whether that hash is stale. write checks the names, takes a mutex
 * and a folder lock, edits the lines and writes the whole file atomically.
 */
#include "platform/registry/ini_file.h"

#include "platform/base/win_error.h"
#include "platform/locale/windows_1252.h"
#include "platform/registry/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <mutex>

namespace platform {

namespace {

// Serialises every write in this process, whatever the folder; the folder lock taken in write
// covers other processes.
std::mutex g_writeMutex;

// readIni drops this mark and write puts it back when the file had one.
const char kBom[] = "\xEF\xBB\xBF";

// Only the first line sets eol, so a file with mixed endings is rewritten with the first line's
// ending throughout.
struct IniText {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    bool bom = false;
};

// A missing file (or folder) reads as an empty one.
LONG readIni(const QString& path, IniText& ini, FileSignature* signature = nullptr)
{
    QByteArray bytes;
    const LONG rc = readFileWithin(path, bytes, kMaxIniFileBytes, signature);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    if (bytes.startsWith(kBom)) {
        ini.bom = true;
        bytes.remove(0, 3);
    }
    const QString text = fromUtf8OrWindows1252(bytes);
    ini.lines = text.split(QLatin1Char('\n'));
    // A final newline leaves an empty last piece after the split; dropping it keeps each rewrite
    // from adding a blank line. "a\nb\n" gives two lines, and an empty file gives none.
    if (ini.lines.last().isEmpty()) ini.lines.removeLast();
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        QString& line = ini.lines[i];
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
            if (i == 0) ini.eol = QStringLiteral("\r\n");
        }
    }
    return ERROR_SUCCESS;
}

enum class LineKind { Section, Key, Other };

struct Line {
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // a key's value, trimmed, quotes kept
};

// Example: "  Color = \"red\" " gives a Key named "Color" with value "\"red\"". "=x" has the "="
// at index 0 and stays Other.
Line classify(const QString& text)
{
    Line line;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        line.kind = LineKind::Section;
        // A header without "]" takes the rest as its name, and text after "]" is ignored: "[ Main
        // ] ; note" gives "Main".
        line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
        return line;
    }
    if (t.startsWith(QLatin1Char(';'))) return line;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0) return line;
    line.name = t.left(eq).trimmed();
    if (line.name.isEmpty()) return line;
    line.kind = LineKind::Key;
    line.value = t.mid(eq + 1).trimmed();
    return line;
}

bool sameIniName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The index of the first header of the section, or -1; end receives the index after its last line.
qsizetype findSection(const QStringList& lines, const QString& section, qsizetype& end)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line line = classify(lines[i]);
        if (line.kind != LineKind::Section || !sameIniName(line.name, section)) continue;
        end = i + 1;
        // The block ends at the next header of any name, so a later repeat of the same header is a
        // separate block that no look-up here reaches.
        while (end < lines.size() && classify(lines[end]).kind != LineKind::Section)
            ++end;
        return i;
    }
    end = -1;
    return -1;
}

qsizetype findKey(const QStringList& lines, qsizetype begin, qsizetype end, const QString& key, Line* found)
{
    for (qsizetype i = begin; i < end; ++i) {
        Line line = classify(lines[i]);
        if (line.kind == LineKind::Key && sameIniName(line.name, key)) {
            if (found) *found = std::move(line);
            return i;
        }
    }
    return -1;
}

// Only one pair is removed, and only when both ends are the same quote: "'a\"" and a lone "\""
// come back unchanged.
QString unquote(const QString& value)
{
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        return value.mid(1, value.size() - 2);
    return value;
}

// Any of these characters would split a line or cut it short when the file is read again.
bool breaksLines(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
           text.contains(QChar(u'\0'));
}

// The key's line in the section of the file, when both exist.
bool lookUp(const QString& path, const QString& section, const QString& key, Line& found)
{
    IniText ini;
    if (readIni(path, ini) != ERROR_SUCCESS) return false;
    qsizetype end = 0;
    const qsizetype s = findSection(ini.lines, section.trimmed(), end);
    return s >= 0 && findKey(ini.lines, s + 1, end, key.trimmed(), &found) >= 0;
}

// Whether any key of the lines holds a secret.
bool holdsSecret(const QStringList& lines, IniFile::SecretTest secretTest)
{
    // Without a test, no write asks for owner-only access.
    if (!secretTest) return false;
    for (const QString& text : lines) {
        const Line line = classify(text);
        if (line.kind == LineKind::Key && secretTest(line.name, unquote(line.value))) return true;
    }
    return false;
}

QString foldedName(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

} // namespace

LONG IniSnapshot::read(const QString& path)
{
    // Clearing comes first, so a failed read leaves an empty snapshot.
    m_sections.clear();
    m_signature = {};
    IniText ini;
    FileSignature signature;
    const LONG rc = readIni(path, ini, &signature);
    if (rc != ERROR_SUCCESS) return rc;
    m_signature = signature;
    QSet<QString> seen;
    QHash<QString, QString>* current = nullptr;
    for (const QString& text : std::as_const(ini.lines)) {
        Line line = classify(text);
        if (line.kind == LineKind::Section) {
            const QString name = line.name.toCaseFolded();
            // A repeated header sets current to null so its keys are skipped, as findSection skips
            // them. Keys above the first header are skipped as well.
            current = seen.contains(name) ? nullptr : &m_sections[name];
            seen.insert(name);
        } else if (line.kind == LineKind::Key && current) {
            const QString name = line.name.toCaseFolded();
            // The first line of a key wins.
            if (!current->contains(name)) current->insert(name, std::move(line.value));
        }
    }
    return ERROR_SUCCESS;
}

bool IniSnapshot::isCurrentFor(const QString& path) const
{
    FileSignature now;
    // A file that cannot be stat-ed, for example one that was removed, counts as changed.
    return statFile(path, now) == ERROR_SUCCESS && now == m_signature;
}

std::optional<QString> IniSnapshot::value(const QString& section, const QString& key) const
{
    const auto s = m_sections.constFind(foldedName(section));
    if (s == m_sections.cend()) return std::nullopt;
    const auto k = s->constFind(foldedName(key));
    if (k == s->cend()) return std::nullopt;
    // Values are stored with their quotes and unquoted only here.
    return unquote(*k);
}

QString IniFile::value(const QString& section, const QString& key, const QString& defaultValue) const
{
    Line line;
    if (lookUp(m_path, section, key, line)) return unquote(line.value);
    QString fallback = defaultValue;
    // Only the default loses trailing white space; a value found in the file is returned as
    // stored.
    while (!fallback.isEmpty() && fallback.back().isSpace())
        fallback.chop(1);
    return fallback;
}

INT IniFile::intValue(const QString& section, const QString& key, INT defaultValue) const
{
    Line line;
    if (!lookUp(m_path, section, key, line)) return defaultValue;
    const QString text = unquote(line.value).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digitsStart = i;
    // Example: "-12abc" reads 12, stops at "a" and returns -12. "4294967297" wraps to 1, and 0u -
    // value gives the two's-complement negative.
    quint32 value = 0; // wraps like a 32-bit integer
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = value * 10u + quint32(text[i].unicode() - u'0');
    // No digits after the optional sign, as in "abc" or "-", gives the default.
    if (i == digitsStart) return defaultValue;
    return INT(negative ? 0u - value : value);
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    Line line;
    return lookUp(m_path, section, key, line);
}

QStringList IniFile::section(const QString& section) const
{
    IniText ini;
    QStringList result;
    if (readIni(m_path, ini) != ERROR_SUCCESS) return result;
    qsizetype end = 0;
    const qsizetype s = findSection(ini.lines, section.trimmed(), end);
    if (s < 0) return result;
    for (qsizetype i = s + 1; i < end; ++i) {
        const Line line = classify(ini.lines[i]);
        // Lines are rebuilt from the trimmed parts, so "a = b" comes back as "a=b".
        if (line.kind == LineKind::Key) result.append(line.name + QLatin1Char('=') + line.value);
    }
    return result;
}

QStringList IniFile::sectionNames() const
{
    IniText ini;
    QStringList names;
    if (readIni(m_path, ini) != ERROR_SUCCESS) return names;
    for (const QString& text : std::as_const(ini.lines)) {
        const Line line = classify(text);
        if (line.kind == LineKind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

QStringList IniFile::keyNames(const QString& section) const
{
    IniText ini;
    QStringList names;
    if (readIni(m_path, ini) != ERROR_SUCCESS) return names;
    qsizetype end = 0;
    const qsizetype s = findSection(ini.lines, section.trimmed(), end);
    // The s >= 0 test in the condition makes a missing section give no names.
    for (qsizetype i = s + 1; s >= 0 && i < end; ++i) {
        const Line line = classify(ini.lines[i]);
        if (line.kind == LineKind::Key && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

LONG IniFile::write(const QString& sectionName, const QString& keyName, const QString& value)
{
    const QString section = sectionName.trimmed();
    const QString key = keyName.trimmed();
    if (section.isEmpty() || breaksLines(section) || section.contains(QLatin1Char(']')))
        return ERROR_INVALID_PARAMETER;
    // A null key asks for the section to be deleted, so the key checks are skipped; an empty but
    // non-null key is refused.
    if (!keyName.isNull() && (key.isEmpty() || breaksLines(key) || key.contains(QLatin1Char('=')) ||
                              key.startsWith(QLatin1Char(';')) || key.startsWith(QLatin1Char('['))))
        return ERROR_INVALID_PARAMETER;
    if (!value.isNull() && breaksLines(value)) return ERROR_INVALID_PARAMETER;

    std::lock_guard guard(g_writeMutex);
    // Through a symbolic link, the file it names is rewritten, not the link.
    QString target = m_path;
    const QFileInfo info(m_path);
    // A dangling link has no canonical path, so in that case the link's own path is written.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) target = info.canonicalFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    // Folders are never created, only files.
    if (!QFileInfo(folder).isDir()) return ERROR_PATH_NOT_FOUND;
    FileLock lock;
    lock.lockDirectory(folder); // best effort: a folder that cannot be locked is still written

    IniText ini;
    const LONG rc = readIni(target, ini);
    if (rc != ERROR_SUCCESS) return rc;
    QStringList& lines = ini.lines;
    qsizetype end = 0;
    const qsizetype s = findSection(lines, section, end);

    if (keyName.isNull()) {
        if (s < 0) return ERROR_SUCCESS;
        // Removes the header and the lines of the first block only.
        lines.remove(s, end - s);
    } else if (value.isNull()) {
        const qsizetype k = s < 0 ? -1 : findKey(lines, s + 1, end, key, nullptr);
        if (k < 0) return ERROR_SUCCESS;
        lines.removeAt(k);
    } else if (s < 0) {
        // A blank line separates the new section unless the file is empty or already ends with a
        // blank line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(key + QLatin1Char('=') + value);
    } else {
        Line found;
        const qsizetype k = findKey(lines, s + 1, end, key, &found);
        if (k >= 0) {
            // The key keeps the case it has in the file. An identical line returns without
            // writing, so the file stays untouched.
            const QString replacement = found.name + QLatin1Char('=') + value;
            if (lines[k] == replacement) return ERROR_SUCCESS;
            lines[k] = replacement;
        } else {
            // The new key goes after the section's last non-blank line. For example,
            // ["[A]","x=1","","[B]"] with s=0 and end=3 becomes ["[A]","x=1","y=2","","[B]"].
            qsizetype at = end;
            while (at > s + 1 && lines[at - 1].trimmed().isEmpty())
                --at;
            lines.insert(at, key + QLatin1Char('=') + value);
        }
    }

    // Every line is encoded as UTF-8, even when the file was read as Windows-1252.
    QByteArray bytes = ini.bom ? QByteArray(kBom) : QByteArray();
    for (const QString& line : std::as_const(lines))
        bytes += (line + ini.eol).toUtf8();
    // Stale temporaries are removed only while the folder lock is held.
    if (lock.isLocked()) removeStaleTemporaries(target, lock);
    // Access follows the content of the file after the edit, so removing the last secret key lets
    // the file keep its permissions.
    return writeFileAtomically(target, bytes,
                               holdsSecret(lines, m_secretTest) ? FileAccess::OwnerOnly : FileAccess::Kept);
}

} // namespace platform
