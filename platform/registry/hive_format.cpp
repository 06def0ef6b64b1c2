// Hive nodes and writing the text form of a hive (see hive_format.h).
#include "platform/registry/hive_format.h"

#include <vector>

namespace platform {

namespace {

const char kHex[] = "0123456789abcdef";

void appendHex(QString& out, uint value, int digits)
{
    // Writes the lowest digits nibbles, most significant first; value 0x1F with 4 digits gives
    // "001f".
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
        // A well-formed surrogate pair is copied unchanged.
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
        // The text form is used only when converting it back gives the same bytes; otherwise the
        // value falls through to hex(N).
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
        // High 32 bits first, then low, so 0x100000002 gives "0000000100000002".
        appendHex(out, uint(q >> 32), 8);
        appendHex(out, uint(q & 0xFFFFFFFFu), 8);
        return out;
    } else if (v.type == REG_BINARY) {
        return QLatin1String("hex:") + hexBytes(v.data);
    }
    // Any other type, and data that failed a check above, as raw bytes with the type in decimal; a
    // REG_SZ without its terminating zero gives "hex(1):".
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
        // Every key is written, empty ones too; the root's "[]" only when it has values of its
        // own.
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
            // Names are escaped with '%' because '\\' joins them into the path.
            const QString name = escape(it->second->name, QLatin1Char('%'), false);
            stack.push_back({it->second.get(), isRoot ? name : item.path + QLatin1Char('\\') + name});
        }
    }
}

} // namespace

HiveNode::~HiveNode()
{
    // Children are moved to a heap vector so each node is destroyed with no children left, and
    // destruction never recurses.
    std::vector<std::unique_ptr<HiveNode>> pending;
    for (auto& [folded, node] : children)
        pending.push_back(std::move(node));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<HiveNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& [folded, grandChild] : node->children)
            pending.push_back(std::move(grandChild));
        // Emptied before the node is destroyed at the end of the iteration, so its destructor has
        // nothing to walk.
        node->children.clear();
    }
}

HiveNode* HiveNode::child(const QString& name) const
{
    // Children are keyed by folded name, so the lookup ignores case.
    const auto it = children.find(fold(name));
    return it == children.end() ? nullptr : it->second.get();
}

qsizetype HiveNode::valueIndex(const QString& name) const
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Linear search; the first case-insensitive match wins, and -1 means none.
        if (values[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

HiveNode* HiveNode::find(const QStringList& path)
{
    // An empty path gives this node.
    HiveNode* node = this;
    for (const QString& name : path) {
        node = node->child(name);
        if (!node) return nullptr;
    }
    return node;
}

QByteArray serializeHive(const HiveNode& root, quint64 generation)
{
    // The header line and the generation line come before the keys, which is where hiveGeneration
    // looks for them.
    QString out = QLatin1String(kHiveMagic) + QLatin1Char('\n') + QLatin1String(kHiveGeneration) +
                  QString::number(generation) + QLatin1Char('\n');
    writeTree(out, root);
    return out.toUtf8();
}

} // namespace platform
