// A hive in memory (a tree of keys with their values) and its text form on disk.
//
// The file is UTF-8 text, one item a line:
//   VYK Velm registry hive 1          the first line, always
//   generation 42                     counts the rewrites, so a writer can tell a file changed
//   [Software\VYK\VYK Velm\2.0]       a key; every key is written, empty ones too; "[]" is the hive's root
//   @=sz:"text"                       the default value of the key above
//   "Name"=dword:0x0000000a           a named value
// Values are sz:, expand_sz: and multi_sz: (quoted texts, "," between the texts of a multi_sz), dword:,
// qword: (hexadecimal), hex: (REG_BINARY) and hex(N): for any type N, in bytes. Data that would not come
// back byte for byte from its text form (a string without its terminating zero, odd lengths, unpaired
// surrogates ...) is written as hex(N):, so every value round-trips exactly. In quoted texts "\" escapes
// \\ \" \n \r \t, \xHH for the other control characters and \uHHHH for an unpaired surrogate; key names
// use "%" the same way (%%, %xHH, %uHHHH), since "\" separates them; an escape that means nothing stands
// for itself, as in a hand-written "C:\Store". Blank lines, lines starting with ";", white space around
// "=" and CR line ends are accepted; a key written twice is one key.
// Keys nest at most kMaxKeyDepth levels below the hive's root; a file with a deeper key is damaged.
#pragma once

#include "platform/registry/registry_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <utility>

namespace platform {

// The first line of a hive file, and how its generation line starts.
inline constexpr char kHiveMagic[] = "VYK Velm registry hive 1";
inline constexpr char kHiveGeneration[] = "generation ";

// A named value of a key.
using HiveValue = std::pair<QString, RegistryValue>;

} // namespace platform

// Moved by copying its bytes (its texts are), so a key's list of values grows without copying each value.
Q_DECLARE_TYPEINFO(platform::HiveValue, Q_RELOCATABLE_TYPE);

namespace platform {

// The deepest a key may lie below its hive's root, counting its own name.
inline constexpr qsizetype kMaxKeyDepth = 512;

struct HiveNode {
    HiveNode() = default;
    // Takes the tree apart level by level, so that no depth of keys can exhaust the stack.
    ~HiveNode();
    HiveNode(const HiveNode&) = delete;
    HiveNode& operator=(const HiveNode&) = delete;

    quint64 id = 0;
    QString name;
    std::map<QString, std::unique_ptr<HiveNode>> children; // by folded name
    QList<HiveValue> values;                               // in the order they were first written

    static QString fold(const QString& name) { return name.toCaseFolded(); }
    HiveNode* child(const QString& name) const;
    qsizetype valueIndex(const QString& name) const;
    // The node at the path below this one, or null.
    HiveNode* find(const QStringList& path);
};

// The file's text for a hive.
QByteArray serializeHive(const HiveNode& root, quint64 generation);

// The work of a parse that grows with the shape of the hive rather than its size: each value line looks its
// name up among its key's values; lookupSteps counts the values compared and the slots of the keys' indexes
// looked at, to find names and to fill the indexes.
struct HiveParseCounts {
    qint64 valueLines = 0;
    qint64 lookupSteps = 0;
};

// Parses a hive file into root (its children and values); ids are left 0. False with a description of the
// first fault when the text is not a hive. counts, when given, is added to.
bool parseHive(const QByteArray& text, HiveNode& root, quint64& generation, QString& fault,
               HiveParseCounts* counts = nullptr);

// The generation of a hive file from its first lines; 0 when it cannot be read.
quint64 hiveGeneration(const QByteArray& head);

} // namespace platform
