#include "platform/registry/hive_format.h"

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include <iterator>
#include <unordered_map>

#include <vector>

namespace platform {

namespace {

constexpr char kMagic[] = "VYK Velm registry hive 1";
constexpr char kGeneration[] = "generation ";

const char kHex[] = "0123456789abcdef";

void appendHex(QString& out, uint value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(QLatin1Char(kHex[(value >> shift) & 0xF]));
}

// Escapes text with the escape character e; quoted texts escape the double quote as well.
QString escape(const QString& text, QChar e, bool quoted)
{
    QString out;
    out.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
        } else if (c.isSurrogate()) {
            out.append(e);
            out.append(QLatin1Char('u'));
            appendHex(out, c.unicode(), 4);
        } else if (c == e || (quoted && c == QLatin1Char('"'))) {
            out.append(e);
            out.append(c);
        } else if (c == QLatin1Char('\n')) {
            out.append(e).append(QLatin1Char('n'));
        } else if (c == QLatin1Char('\r')) {
            out.append(e).append(QLatin1Char('r'));
        } else if (c == QLatin1Char('\t')) {
            out.append(e).append(QLatin1Char('t'));
        } else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) {
            out.append(e).append(QLatin1Char('x'));
            appendHex(out, c.unicode(), 2);
        } else {
            out.append(c);
        }
    }
    return out;
}

QString quote(const QString& text)
{
    return QLatin1Char('"') + escape(text, QLatin1Char('\\'), true) + QLatin1Char('"');
}

QString hexBytes(const QByteArray& data)
{
    QString out;
    out.reserve(data.size() * 3);
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i) out.append(QLatin1Char(','));
        appendHex(out, uchar(data[i]), 2);
    }
    return out;
}

QString valueText(const RegistryValue& v)
{
    if (v.isString()) {
        const QString text = *v.toString();
        if (RegistryValue::fromString(text, v.type).data == v.data)
            return QLatin1String(v.type == REG_SZ ? "sz:" : "expand_sz:") + quote(text);
    } else if (v.type == REG_MULTI_SZ) {
        const QStringList texts = *v.toMultiString();
        if (RegistryValue::fromMultiString(texts).data == v.data) {
            QStringList quoted;
            for (const QString& t : texts)
                quoted.append(quote(t));
            return QLatin1String("multi_sz:") + quoted.join(QLatin1Char(','));
        }
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        QString out = QStringLiteral("dword:0x");
        appendHex(out, *v.toDword(), 8);
        return out;
    } else if (v.type == REG_QWORD && v.data.size() == 8) {
        const ULONGLONG q = *v.toQword();
        QString out = QStringLiteral("qword:0x");
        appendHex(out, uint(q >> 32), 8);
        appendHex(out, uint(q & 0xFFFFFFFFu), 8);
        return out;
    } else if (v.type == REG_BINARY) {
        return QLatin1String("hex:") + hexBytes(v.data);
    }
    return QStringLiteral("hex(%1):").arg(v.type) + hexBytes(v.data);
}

// Writes the keys in depth-first order, each before its sub-keys, with an explicit stack.
void writeTree(QString& out, const HiveNode& root)
{
    struct Pending {
        const HiveNode* node;
        QString path; // empty for the root
    };
    std::vector<Pending> stack{{&root, QString()}};
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const HiveNode& node = *item.node;
        const bool isRoot = item.node == &root;
        if (!isRoot || !node.values.isEmpty()) {
            out.append(QLatin1String("\n["));
            out.append(item.path);
            out.append(QLatin1String("]\n"));
            for (const auto& [name, value] : node.values) {
                out.append(name.isEmpty() ? QStringLiteral("@") : quote(name));
                out.append(QLatin1Char('='));
                out.append(valueText(value));
                out.append(QLatin1Char('\n'));
            }
        }
        // Pushed last to first, so that they come off the stack in their order.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            const QString name = escape(it->second->name, QLatin1Char('%'), false);
            stack.push_back({it->second.get(), isRoot ? name : item.path + QLatin1Char('\\') + name});
        }
    }
}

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

} // namespace

HiveNode::~HiveNode()
{
    std::vector<std::unique_ptr<HiveNode>> pending;
    for (auto& [folded, node] : children)
        pending.push_back(std::move(node));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<HiveNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& [folded, grandChild] : node->children)
            pending.push_back(std::move(grandChild));
        node->children.clear();
    }
}

HiveNode* HiveNode::child(const QString& name) const
{
    const auto it = children.find(fold(name));
    return it == children.end() ? nullptr : it->second.get();
}

qsizetype HiveNode::valueIndex(const QString& name) const
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

HiveNode* HiveNode::find(const QStringList& path)
{
    HiveNode* node = this;
    for (const QString& name : path) {
        node = node->child(name);
        if (!node) return nullptr;
    }
    return node;
}

QByteArray serializeHive(const HiveNode& root, quint64 generation)
{
    QString out = QLatin1String(kMagic) + QLatin1Char('\n') + QLatin1String(kGeneration) +
                  QString::number(generation) + QLatin1Char('\n');
    writeTree(out, root);
    return out.toUtf8();
}

quint64 hiveGeneration(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.size() < 2 || lines[0].trimmed() != kMagic) return 0;
    const QByteArray line = lines[1].trimmed();
    if (!line.startsWith(kGeneration)) return 0;
    return line.mid(int(sizeof kGeneration) - 1).toULongLong();
}

namespace {

// A value name hashed and compared without regard to case, as the registry compares names.
struct CaselessName {
    QString name;
    friend bool operator==(const CaselessName& a, const CaselessName& b)
    {
        return a.name.size() == b.name.size() && a.name.compare(b.name, Qt::CaseInsensitive) == 0;
    }
    friend size_t qHash(const CaselessName& n, size_t seed)
    {
        // Short names without surrogates are folded on the stack; the others as a whole.
        char16_t folded[64];
        const qsizetype size = n.name.size();
        bool onStack = size <= qsizetype(std::size(folded));
        for (qsizetype i = 0; onStack && i < size; ++i) {
            const char16_t unit = n.name[i].unicode();
            onStack = !QChar::isSurrogate(unit);
            folded[i] = char16_t(QChar::toCaseFolded(char32_t(unit)));
        }
        return onStack ? qHash(QStringView(folded, size), seed) : qHash(HiveNode::fold(n.name), seed);
    }
};

// Builds the tree line by line. Consecutive key lines mostly share their leading names, so the nodes of
// the previous key line's names are kept and only the names after the shared ones are looked up.
class HiveParser {
public:
    explicit HiveParser(HiveNode& root) : m_root(root) {}

    // False with fault set when the line is not a line of a hive.
    bool line(QStringView trimmed, quint64& generation, QString& fault)
    {
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) return true;
        if (trimmed.startsWith(QLatin1StringView(kGeneration))) {
            bool ok = false;
            generation = trimmed.sliced(sizeof kGeneration - 1).toULongLong(&ok);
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
        if (m_keyIndex) {
            const qsizetype count = m_keyIndex->size();
            qsizetype& slot = (*m_keyIndex)[CaselessName{name}];
            if (m_keyIndex->size() == count) {
                values[slot].second = std::move(value);
                return;
            }
            slot = values.size();
            values.append({std::move(name), std::move(value)});
            return;
        }
        for (auto& [known, data] : values) {
            if (known.size() == name.size() && known.compare(name, Qt::CaseInsensitive) == 0) {
                data = std::move(value);
                return;
            }
        }
        values.append({std::move(name), std::move(value)});
        if (values.size() < kIndexedFrom) return;
        m_keyIndex = &m_valueIndexes[m_key];
        for (qsizetype i = 0; i < values.size(); ++i)
            m_keyIndex->insert(CaselessName{values[i].first}, i);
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
    HiveNode* m_key = nullptr;
    std::vector<QStringView> m_names;
    std::vector<Step> m_steps; // the previous key line's names, each with its node
    // The values of the keys with many values by name, so that such a key loads in linear time.
    std::unordered_map<const HiveNode*, QHash<CaselessName, qsizetype>> m_valueIndexes;
    QHash<CaselessName, qsizetype>* m_keyIndex = nullptr; // the current key's, when it has one
};

} // namespace

bool parseHive(const QByteArray& bytes, HiveNode& root, quint64& generation, QString& fault)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fault = QStringLiteral("the file is not UTF-8 text");
        return false;
    }
    generation = 0;
    HiveParser parser(root);
    qsizetype number = 0;
    for (qsizetype from = 0; from <= text.size();) {
        qsizetype to = text.indexOf(QLatin1Char('\n'), from);
        if (to < 0) to = text.size();
        QStringView line = QStringView(text).sliced(from, to - from);
        from = to + 1;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (++number == 1) {
            if (line.trimmed() == QLatin1StringView(kMagic)) continue;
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
