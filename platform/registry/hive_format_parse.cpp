// Reading the text form of a hive (see hive_format.h).
#include "platform/registry/hive_format.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Reads a line from left to right; every method returns false on a fault.
class LineReader {
public:
    explicit LineReader(QStringView line) : m_line(line) {}

    bool atEnd() const { return m_pos >= m_line.size(); }
    void skipSpaces()
    {
        while (!atEnd() && (m_line[m_pos] == QLatin1Char(' ') || m_line[m_pos] == QLatin1Char('\t')))
            ++m_pos;
    }
    bool take(QLatin1StringView text)
    {
        if (!m_line.sliced(m_pos).startsWith(text)) return false;
        m_pos += text.size();
        return true;
    }
    bool hexNumber(int maxDigits, quint64& value)
    {
        int digits = 0;
        value = 0;
        while (!atEnd() && digits < maxDigits) {
            const int d = hexDigit(m_line[m_pos]);
            if (d < 0) break;
            value = (value << 4) | uint(d);
            ++m_pos;
            ++digits;
        }
        return digits > 0 && (atEnd() || hexDigit(m_line[m_pos]) < 0);
    }
    bool decimal(quint64 max, quint64& value)
    {
        value = 0;
        int digits = 0;
        while (!atEnd() && m_line[m_pos].isDigit() && m_line[m_pos].unicode() < 0x80) {
            value = value * 10 + (m_line[m_pos].unicode() - '0');
            if (value > max) return false;
            ++m_pos;
            ++digits;
        }
        return digits > 0;
    }
    bool quoted(QString& text)
    {
        if (!take(QLatin1StringView("\""))) return false;
        // Most texts have no escapes: taken whole up to the closing quote.
        const qsizetype start = m_pos;
        while (!atEnd() && m_line[m_pos] != QLatin1Char('"') && m_line[m_pos] != QLatin1Char('\\'))
            ++m_pos;
        text = m_line.sliced(start, m_pos - start).toString();
        while (!atEnd()) {
            const QChar c = m_line[m_pos++];
            if (c == QLatin1Char('"')) return true;
            if (c == QLatin1Char('\\')) {
                if (!escaped(QLatin1Char('\\'), true, text)) return false;
            } else {
                text.append(c);
            }
        }
        return false;
    }
    // A quoted text as string data: UTF-16LE with its terminating zero, as RegistryValue::fromString makes
    // it.
    bool quotedUtf16(QByteArray& data)
    {
        qsizetype end = m_pos + 1;
        while (end < m_line.size() && m_line[end] != QLatin1Char('"') && m_line[end] != QLatin1Char('\\'))
            ++end;
        QString escaped;
        QStringView text;
        if (!atEnd() && m_line[m_pos] == QLatin1Char('"') && end < m_line.size() &&
            m_line[end] == QLatin1Char('"')) {
            text = m_line.sliced(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
        } else if (quoted(escaped)) {
            text = escaped;
        } else {
            return false;
        }
        data = QByteArray((text.size() + 1) * 2, Qt::Uninitialized);
        qToLittleEndian<quint16>(text.utf16(), text.size(), data.data());
        data[data.size() - 2] = '\0';
        data[data.size() - 1] = '\0';
        return true;
    }
    // The rest of the line as a key name escaped with "%".
    static bool keyName(QStringView escapedName, QString& name)
    {
        if (!escapedName.contains(QLatin1Char('%'))) {
            name = escapedName.toString();
            return true;
        }
        LineReader r(escapedName);
        name.clear();
        while (!r.atEnd()) {
            const QChar c = r.m_line[r.m_pos++];
            if (c == QLatin1Char('%')) {
                if (!r.escaped(QLatin1Char('%'), false, name)) return false;
            } else {
                name.append(c);
            }
        }
        return true;
    }
    bool bytes(QByteArray& data)
    {
        data.clear();
        skipSpaces();
        if (atEnd()) return true;
        for (;;) {
            quint64 b = 0;
            skipSpaces();
            if (!hexNumber(2, b)) return false;
            data.append(char(b));
            skipSpaces();
            if (atEnd()) return true;
            if (!take(QLatin1StringView(","))) return false;
        }
    }

private:
    static int hexDigit(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') return u - '0';
        if (u >= 'a' && u <= 'f') return u - 'a' + 10;
        if (u >= 'A' && u <= 'F') return u - 'A' + 10;
        return -1;
    }
    bool fixedHex(int digits, uint& value)
    {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            if (atEnd()) return false;
            const int d = hexDigit(m_line[m_pos++]);
            if (d < 0) return false;
            value = (value << 4) | uint(d);
        }
        return true;
    }
    // An escape that means nothing (as in a hand-written "C:\Store") stands for itself.
    bool escaped(QChar e, bool quoted, QString& text)
    {
        const qsizetype start = m_pos;
        if (atEnd()) {
            text.append(e);
            return true;
        }
        const QChar c = m_line[m_pos++];
        uint code = 0;
        if (c == e || (quoted && c == QLatin1Char('"')))
            text.append(c);
        else if (c == QLatin1Char('n'))
            text.append(QLatin1Char('\n'));
        else if (c == QLatin1Char('r'))
            text.append(QLatin1Char('\r'));
        else if (c == QLatin1Char('t'))
            text.append(QLatin1Char('\t'));
        else if (c == QLatin1Char('x') && fixedHex(2, code))
            text.append(QChar(char16_t(code)));
        else if (c == QLatin1Char('u') && fixedHex(4, code))
            text.append(QChar(char16_t(code)));
        else {
            m_pos = start;
            text.append(e);
        }
        return true;
    }

    QStringView m_line;
    qsizetype m_pos = 0;
};

bool parseValueLine(QStringView line, QString& name, RegistryValue& value)
{
    LineReader r(line);
    if (r.take(QLatin1StringView("@")))
        name.clear();
    else if (!r.quoted(name))
        return false;
    r.skipSpaces();
    if (!r.take(QLatin1StringView("="))) return false;
    r.skipSpaces();

    bool ok = true;
    DWORD stringType = REG_NONE;
    if (r.take(QLatin1StringView("sz:")))
        stringType = REG_SZ;
    else if (r.take(QLatin1StringView("expand_sz:")))
        stringType = REG_EXPAND_SZ;
    if (stringType != REG_NONE) {
        value.type = stringType;
        ok = r.quotedUtf16(value.data);
    } else if (r.take(QLatin1StringView("multi_sz:"))) {
        QStringList texts;
        r.skipSpaces();
        while (ok && !r.atEnd()) {
            QString text;
            ok = r.quoted(text);
            texts.append(text);
            r.skipSpaces();
            if (ok && !r.atEnd()) {
                ok = r.take(QLatin1StringView(","));
                r.skipSpaces();
                ok = ok && !r.atEnd();
            }
        }
        value = RegistryValue::fromMultiString(texts);
    } else if (r.take(QLatin1StringView("dword:0x"))) {
        quint64 n = 0;
        ok = r.hexNumber(8, n);
        value = RegistryValue::fromDword(DWORD(n));
    } else if (r.take(QLatin1StringView("qword:0x"))) {
        quint64 n = 0;
        ok = r.hexNumber(16, n);
        value = RegistryValue::fromQword(n);
    } else if (r.take(QLatin1StringView("hex:"))) {
        value.type = REG_BINARY;
        ok = r.bytes(value.data);
    } else if (r.take(QLatin1StringView("hex("))) {
        quint64 type = 0;
        ok = r.decimal(0xFFFFFFFFu, type) && r.take(QLatin1StringView("):"));
        value.type = DWORD(type);
        ok = ok && r.bytes(value.data);
    } else {
        return false;
    }
    r.skipSpaces();
    return ok && r.atEnd();
}

size_t caselessHash(const QString& name)
{
    // Short names without surrogates are folded on the stack; the others as a whole.
    char16_t folded[64];
    const qsizetype size = name.size();
    bool onStack = size <= qsizetype(std::size(folded));
    for (qsizetype i = 0; onStack && i < size; ++i) {
        const char16_t unit = name[i].unicode();
        onStack = !QChar::isSurrogate(unit);
        if (unit < 0x80)
            folded[i] = unit >= u'A' && unit <= u'Z' ? char16_t(unit | 0x20) : unit;
        else
            folded[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
    }
    return onStack ? qHash(QStringView(folded, size)) : qHash(HiveNode::fold(name));
}

bool sameValueName(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The values of one key by name: open addressing over small slots (a part of the hash and the value's
// position), so that looking a name up rarely touches more than one cache line, and never the names of
// other values unless their hashes match.
class ValueIndex {
public:
    // The position in values of the value named name; when there is none, name is noted at position
    // values.size(), where the caller appends it, and -1 is returned. Each method adds the slots it looked at
    // to steps.
    qsizetype findOrAdd(const QList<HiveValue>& values, const QString& name, qint64& steps)
    {
        makeRoom(steps);
        const quint32 hash = hashOf(name);
        std::size_t at = hash & (m_slots.size() - 1);
        for (++steps; m_slots[at].hash != 0; at = (at + 1) & (m_slots.size() - 1), ++steps) {
            const Slot& slot = m_slots[at];
            if (slot.hash == hash && sameValueName(values[slot.position].first, name)) return slot.position;
        }
        m_slots[at] = {hash, quint32(values.size())};
        ++m_count;
        return -1;
    }
    // Notes a name known to differ from all noted so far.
    void addDistinct(const QString& name, qsizetype position, qint64& steps)
    {
        makeRoom(steps);
        place({hashOf(name), quint32(position)}, steps);
        ++m_count;
    }

private:
    struct Slot {
        quint32 hash = 0; // 0: free
        quint32 position = 0;
    };

    static quint32 hashOf(const QString& name) { return quint32(caselessHash(name)) | 1u; }

    void place(Slot slot, qint64& steps)
    {
        std::size_t at = slot.hash & (m_slots.size() - 1);
        for (++steps; m_slots[at].hash != 0; ++steps)
            at = (at + 1) & (m_slots.size() - 1);
        m_slots[at] = slot;
    }

    // Keeps at least half the slots free.
    void makeRoom(qint64& steps)
    {
        if ((m_count + 1) * 2 <= qsizetype(m_slots.size())) return;
        const std::size_t size = std::max<std::size_t>(64, m_slots.size() * 2);
        const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(size));
        for (const Slot& slot : old) {
            if (slot.hash != 0) place(slot, steps);
        }
    }

    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};

// Builds the tree line by line. Consecutive key lines mostly share their leading names, so the nodes of
// the previous key line's names are kept and only the names after the shared ones are looked up.
class HiveParser {
public:
    HiveParser(HiveNode& root, HiveParseCounts& counts) : m_root(root), m_counts(counts) {}

    // False with fault set when the line is not a line of a hive.
    bool line(QStringView trimmed, quint64& generation, QString& fault)
    {
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) return true;
        if (trimmed.startsWith(QLatin1StringView(kHiveGeneration))) {
            bool ok = false;
            generation = trimmed.sliced(sizeof kHiveGeneration - 1).toULongLong(&ok);
            return ok || fail(fault, "bad generation");
        }
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')) || trimmed.size() < 2)
                return fail(fault, "a key line without its closing bracket");
            return keyLine(trimmed.sliced(1, trimmed.size() - 2), fault);
        }
        if (!m_key) return fail(fault, "a value before the first key");
        QString name;
        RegistryValue value;
        if (!parseValueLine(trimmed, name, value))
            return fail(fault, "a line that is neither a key nor a value");
        addValue(std::move(name), std::move(value));
        return true;
    }

private:
    struct Step {
        QStringView escapedName;
        HiveNode* node;
    };

    // Keys with this many values get an index; fewer are compared one by one.
    static constexpr qsizetype kIndexedFrom = 16;

    // Adds the value to the current key, or gives the key's value of that name the new data.
    void addValue(QString name, RegistryValue value)
    {
        QList<HiveValue>& values = m_key->values;
        qsizetype known = -1;
        ++m_counts.valueLines;
        if (m_keyIndex) {
            known = m_keyIndex->findOrAdd(values, name, m_counts.lookupSteps);
        } else {
            for (qsizetype i = 0; i < values.size() && known < 0; ++i, ++m_counts.lookupSteps)
                known = sameValueName(values[i].first, name) ? i : -1;
        }
        if (known >= 0) {
            values[known].second = std::move(value);
            return;
        }
        values.append({std::move(name), std::move(value)});
        if (m_keyIndex || values.size() < kIndexedFrom) return;
        m_keyIndex = &m_valueIndexes[m_key];
        for (qsizetype i = 0; i < values.size(); ++i)
            m_keyIndex->addDistinct(values[i].first, i, m_counts.lookupSteps);
    }

    static bool fail(QString& fault, const char* what)
    {
        fault = QLatin1String(what);
        return false;
    }

    bool keyLine(QStringView path, QString& fault)
    {
        m_names.clear();
        for (qsizetype from = 0; !path.isEmpty() && from <= path.size();) {
            qsizetype to = path.indexOf(QLatin1Char('\\'), from);
            if (to < 0) to = path.size();
            m_names.push_back(path.sliced(from, to - from));
            from = to + 1;
        }
        if (qsizetype(m_names.size()) > kMaxKeyDepth)
            return fail(fault, "a key nested deeper than the registry allows");
        std::size_t shared = 0;
        while (shared < m_steps.size() && shared < m_names.size() &&
               m_steps[shared].escapedName == m_names[shared])
            ++shared;
        m_steps.resize(shared);
        m_key = shared ? m_steps.back().node : &m_root;
        for (std::size_t n = shared; n < m_names.size(); ++n) {
            QString name;
            if (m_names[n].isEmpty() || !LineReader::keyName(m_names[n], name))
                return fail(fault, "a bad key name");
            auto [it, made] = m_key->children.try_emplace(HiveNode::fold(name));
            if (made) {
                it->second = std::make_unique<HiveNode>();
                it->second->name = std::move(name);
            }
            m_key = it->second.get();
            m_steps.push_back({m_names[n], m_key});
        }
        const auto index = m_valueIndexes.find(m_key);
        m_keyIndex = index == m_valueIndexes.end() ? nullptr : &index->second;
        return true;
    }

    HiveNode& m_root;
    HiveParseCounts& m_counts;
    HiveNode* m_key = nullptr;
    std::vector<QStringView> m_names;
    std::vector<Step> m_steps; // the previous key line's names, each with its node
    // The values of the keys with many values by name, so that such a key loads in linear time.
    std::unordered_map<const HiveNode*, ValueIndex> m_valueIndexes;
    ValueIndex* m_keyIndex = nullptr; // the current key's, when it has one
};

} // namespace

quint64 hiveGeneration(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.size() < 2 || lines[0].trimmed() != kHiveMagic) return 0;
    const QByteArray line = lines[1].trimmed();
    if (!line.startsWith(kHiveGeneration)) return 0;
    return line.mid(int(sizeof kHiveGeneration) - 1).toULongLong();
}

bool parseHive(const QByteArray& bytes, HiveNode& root, quint64& generation, QString& fault,
               HiveParseCounts* counts)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fault = QStringLiteral("the file is not UTF-8 text");
        return false;
    }
    generation = 0;
    HiveParseCounts ignored;
    HiveParser parser(root, counts ? *counts : ignored);
    qsizetype number = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0) to = text.size();
        QStringView line = QStringView(text).sliced(from, to - from);
        from = to + 1;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (++number == 1) {
            if (line.trimmed() == QLatin1StringView(kHiveMagic)) continue;
            fault = QStringLiteral("the first line is not the hive header");
            return false;
        }
        if (!parser.line(line.trimmed(), generation, fault)) {
            fault = QStringLiteral("line %1: %2").arg(number).arg(fault);
            return false;
        }
    }
    return true;
}

} // namespace platform
