// The hive text form against hostile shapes: very deep trees and keys with very many values.
#include "platform/registry/hive_format.h"

#include "testing/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

using platform::HiveNode;
using platform::RegistryValue;

namespace {

// A chain of keys "k\k\...", depth levels below root.
void makeChain(HiveNode& root, int depth)
{
    HiveNode* node = &root;
    for (int level = 0; level < depth; ++level) {
        auto child = std::make_unique<HiveNode>();
        child->name = QStringLiteral("k");
        HiveNode* next = child.get();
        node->children.emplace(QStringLiteral("k"), std::move(child));
        node = next;
    }
}

// A hive with count values spread over keys of perKey values each.
QByteArray hiveWithValues(int count, int perKey)
{
    QByteArray text = "VYK Velm registry hive 1\ngeneration 1\n";
    for (int n = 0; n < count; ++n) {
        if (n % perKey == 0) text += "[Software\\Many\\" + QByteArray::number(n / perKey) + "]\n";
        text += "\"Value " + QByteArray::number(n) + "\"=dword:0x" + QByteArray::number(n, 16) + "\n";
    }
    return text;
}

} // namespace

// The deepest tree a file may hold round-trips; one level more is refused when read back.
TEST(HiveFormat, KeysNestAtMostTheLimitInAFile)
{
    const struct {
        int depth;
        bool readable;
    } cases[] = {{int(platform::kMaxKeyDepth), true}, {int(platform::kMaxKeyDepth) + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        HiveNode root;
        makeChain(root, c.depth);
        root.find(QStringList(c.depth, "k"))->values.append({"Deepest", RegistryValue::fromDword(7)});
        const QByteArray text = platform::serializeHive(root, 3);

        HiveNode read;
        quint64 generation = 0;
        QString fault;
        ASSERT_EQ(platform::parseHive(text, read, generation, fault), c.readable) << fault.toStdString();
        if (c.readable) {
            const HiveNode* deepest = read.find(QStringList(c.depth, "K"));
            ASSERT_NE(deepest, nullptr);
            ASSERT_EQ(deepest->values.size(), 1);
            EXPECT_EQ(deepest->values[0].second, RegistryValue::fromDword(7));
        } else {
            EXPECT_TRUE(fault.contains("deeper")) << fault.toStdString();
        }
    }
}

// However a tree came to be deep, letting it go takes no stack per level.
TEST(HiveFormat, ADeepTreeIsFreedWithoutRecursion)
{
    auto root = std::make_unique<HiveNode>();
    makeChain(*root, 100000);
    EXPECT_NE(root->find(QStringList(100000, "k")), nullptr);
    root.reset();
}

// A value written again, in the same key or where the key comes again, keeps its first place and first
// spelling and takes the last data; in keys with few values and in keys with many.
TEST(HiveFormat, AValueWrittenTwiceIsOneValueWithTheLastData)
{
    for (const int count : {3, 40}) {
        SCOPED_TRACE(count);
        QByteArray text = "VYK Velm registry hive 1\n[Software\\VYK]\n";
        for (int n = 0; n < count; ++n)
            text += "\"Value " + QByteArray::number(n) + "\"=dword:0x" + QByteArray::number(n) + "\n";
        text += "\"VALUE 0\"=dword:0x100\n"
                "[Software\\Other]\n"
                "\"Value 1\"=dword:0x200\n"
                "[software\\vyk]\n"
                "\"value 1\"=dword:0x300\n"
                "\"Extra\"=dword:0x400\n"
                "\"\xC3\x84rger\"=dword:0x500\n"
                "\"\xC3\xA4rger\"=dword:0x600\n";
        HiveNode root;
        quint64 generation = 0;
        QString fault;
        ASSERT_TRUE(platform::parseHive(text, root, generation, fault)) << fault.toStdString();
        const HiveNode* key = root.find({"Software", "VYK"});
        ASSERT_NE(key, nullptr);
        ASSERT_EQ(key->values.size(), count + 2);
        EXPECT_EQ(key->values[0].first, "Value 0");
        EXPECT_EQ(key->values[0].second, RegistryValue::fromDword(0x100));
        EXPECT_EQ(key->values[1].first, "Value 1");
        EXPECT_EQ(key->values[1].second, RegistryValue::fromDword(0x300));
        EXPECT_EQ(key->values[2].second, RegistryValue::fromDword(2));
        EXPECT_EQ(key->values[count].first, "Extra");
        EXPECT_EQ(key->values[count + 1].first, QString::fromUtf8("\xC3\x84rger"));
        EXPECT_EQ(key->values[count + 1].second, RegistryValue::fromDword(0x600));
        EXPECT_EQ(root.find({"Software", "Other"})->values.size(), 1);
    }
}

// Values are found through an index while a file is read: looking a value's name up among those its key
// already holds takes a few steps per value line, however many values share the key (bench/hive_bench
// measures the time).
TEST(HiveFormat, ManyValuesInOneKeyLoadInLinearTime)
{
    constexpr qint64 kMostStepsPerValue = 8;
    const struct {
        int values;
        int perKey;
    } cases[] = {{5000, 100}, {5000, 5000}, {20000, 100}, {20000, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.values << " values, " << c.perKey << " a key");
        HiveNode root;
        quint64 generation = 0;
        QString fault;
        platform::HiveParseCounts counts;
        ASSERT_TRUE(platform::parseHive(hiveWithValues(c.values, c.perKey), root, generation, fault, &counts))
            << fault.toStdString();
        EXPECT_EQ(counts.valueLines, c.values);
        EXPECT_LE(counts.lookupSteps, kMostStepsPerValue * c.values);
    }
}
