// The registry bag through the registered component: values by type in both directions, the failures with
// their codes and texts, deleting and enumerating keys.
#include "platform/com/variant.h"
#include "platform/registry/registry_key.h"
#include "settings/tests/bag_test_support.h"
#include "shared/registration/registry_names.h"

using bag_testing::PropBagsTest;
using bag_testing::takeRaisedError;
using platform::RegistryKey;
using platform::RegistryValue;

namespace {

// Built from data and size because the view is not guaranteed to be null-terminated.
const QString settingsRoot = QString::fromLatin1(RegNames::VelmRoot.data(), RegNames::VelmRoot.size());

// Reads the raw value without going through the bag, so tests can see what was actually stored;
// nullopt when the key or the value is missing.
std::optional<RegistryValue> storedValue(DWORD root, const QString& path, const QString& name)
{
    RegistryKey key;
    if (key.open(root, path) != ERROR_SUCCESS) return std::nullopt;
    RegistryValue value;
    if (key.queryValue(name, value) != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// Opening only succeeds on an existing key, which lets tests prove that a call made no key.
bool keyExists(DWORD root, const QString& path)
{
    RegistryKey key;
    return key.open(root, path) == ERROR_SUCCESS;
}

// A VT_UI1 SafeArray variant, the form the bag stores as binary data and reads back unchanged (see
// the Blob case).
Variant bytes(std::initializer_list<BYTE> list)
{
    platform::SafeArray array(VT_UI1, ULONG(list.size()));
    std::copy(list.begin(), list.end(), array.data<BYTE>());
    return Variant(array);
}

// Each test gets a registry bag aimed at settingsRoot\MainFrame under the default
// HKEY_CURRENT_USER base, plus its IPropertyBag.
class RegistryBagTest : public PropBagsTest {
protected:
    void SetUp() override
    {
        PropBagsTest::SetUp();
        bag = registryBag();
        ASSERT_TRUE(bag);
        ASSERT_EQ(bag->put_Section(settingsRoot), S_OK);
        ASSERT_EQ(bag->put_SubSection(QStringLiteral("MainFrame")), S_OK);
        properties = propertiesOf(bag.get());
    }

    // Reads `name` asking for `type`.
    HRESULT read(const QString& name, VARTYPE type, Variant& out)
    {
        // Resets out and then gives it the requested type, because the type of the variant passed
        // in is what the bag coerces to; VT_EMPTY takes the stored type. The error log argument is
        // null.
        out = Variant();
        if (type != VT_EMPTY) {
            EXPECT_EQ(out.changeType(type), S_OK);
        }
        return properties->Read(name, &out, nullptr);
    }

    // The key the bag resolves to, Section joined to SubSection, used for raw registry checks.
    const QString key = settingsRoot + QStringLiteral("\\MainFrame");
    ComPtr<IVYKRegistryBag> bag;
    ComPtr<IPropertyBag> properties;
};

struct RoundTripCase {
    const char* name;
    Variant written;
    RegistryValue stored;
    VARTYPE asked;
    Variant read; // what a reader asking for `asked` gets
};

TEST_F(RegistryBagTest, ValuesAreStoredByTypeAndReadBackAsAsked)
{
    // Worked numbers: -1280 is stored as 0xFFFFFB00 and the int8 -1 as 0xFFFFFFFF, since signed
    // values are widened with sign to 32 bits. VARIANT_TRUE is stored as the same 0xFFFFFFFF. An
    // untyped read of 4000000000 gives VT_UI4, while "Count" is read as VT_I4 because it asks for
    // that type. A double is stored as text.
    const RoundTripCase cases[] = {
        {"Text", Variant(QStringLiteral("C:\\Audio")), RegistryValue::fromString(QStringLiteral("C:\\Audio")),
         VT_EMPTY, Variant(QStringLiteral("C:\\Audio"))},
        {"Count", Variant(std::int32_t(1234)), RegistryValue::fromDword(1234), VT_I4,
         Variant(std::int32_t(1234))},
        {"Small", Variant(std::int16_t(5)), RegistryValue::fromDword(5), VT_I2, Variant(std::int16_t(5))},
        {"Unsigned", Variant(std::uint32_t(4000000000u)), RegistryValue::fromDword(4000000000u), VT_EMPTY,
         Variant(std::uint32_t(4000000000u))},
        // Negative numbers are kept as their two's complement and come back as the signed type asked for.
        {"Left", Variant(std::int32_t(-1280)), RegistryValue::fromDword(DWORD(-1280)), VT_I4,
         Variant(std::int32_t(-1280))},
        {"Offset", Variant(std::int16_t(-3)), RegistryValue::fromDword(DWORD(-3)), VT_I2,
         Variant(std::int16_t(-3))},
        {"Byte", Variant(std::int8_t(-1)), RegistryValue::fromDword(0xFFFFFFFFu), VT_I1,
         Variant(std::int8_t(-1))},
        {"On", Variant::fromBool(VARIANT_TRUE), RegistryValue::fromDword(0xFFFFFFFFu), VT_BOOL,
         Variant::fromBool(VARIANT_TRUE)},
        {"Off", Variant::fromBool(VARIANT_FALSE), RegistryValue::fromDword(0), VT_BOOL,
         Variant::fromBool(VARIANT_FALSE)},
        {"Blob", bytes({1, 0, 255}), RegistryValue::fromBinary(QByteArray("\x01\x00\xff", 3)), VT_EMPTY,
         bytes({1, 0, 255})},
        {"Ratio", Variant(2.5), RegistryValue::fromString(Variant(2.5).dereferenced().bstrVal()), VT_R8,
         Variant(2.5)},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // A copy, because Write takes a non-const variant and may change it (see the date test).
        Variant written = c.written;
        ASSERT_EQ(properties->Write(name, &written), S_OK);
        const auto stored = storedValue(HKEY_CURRENT_USER, key, name);
        ASSERT_TRUE(stored);
        // The stored text of a double is not compared; that case checks only that some value
        // exists and reads back as 2.5.
        if (c.written.vt() != VT_R8) {
            EXPECT_EQ(*stored, c.stored);
        }
        Variant out;
        ASSERT_EQ(read(name, c.asked, out), S_OK);
        EXPECT_EQ(out, c.read);
    }
}

TEST_F(RegistryBagTest, DatesAreStoredAsDayNumbersAndTheCallersValueTakesThatForm)
{
    // Write converts the caller's date variant in place to a string, and a read asking for VT_DATE
    // gives back the same day number, 45123.5.
    Variant date = Variant::fromDate(45123.5);
    ASSERT_EQ(properties->Write(QStringLiteral("Recorded"), &date), S_OK);
    EXPECT_EQ(date.vt(), VT_BSTR);
    Variant out;
    ASSERT_EQ(read(QStringLiteral("Recorded"), VT_DATE, out), S_OK);
    EXPECT_EQ(out, Variant::fromDate(45123.5));
}

TEST_F(RegistryBagTest, ReadsNeverMakeTheKeyAndWritesDo)
{
    // Reading from a key that does not exist fails with E_INVALIDARG and leaves out empty. The
    // raised error carries the versioned ProgID as its source, and the key is still not created;
    // only the Write afterwards creates it.
    Variant out;
    EXPECT_EQ(read(QStringLiteral("Anything"), VT_I4, out), E_INVALIDARG);
    EXPECT_EQ(out.vt(), VT_EMPTY);
    const auto raised = takeRaisedError();
    EXPECT_EQ(raised.description, QStringLiteral("Registry key does not exist."));
    EXPECT_EQ(raised.source, QStringLiteral("VYK.RegistryBag.1"));
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key));

    Variant value(std::int32_t(7));
    EXPECT_EQ(properties->Write(QStringLiteral("Anything"), &value), S_OK);
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, key));
}

TEST_F(RegistryBagTest, FailuresGiveTheirCodesAndTexts)
{
    RegistryKey raw;
    // Sets up raw values the bag cannot serve: a multi-string, and a string that cannot become
    // VT_I4.
    ASSERT_EQ(raw.create(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    ASSERT_EQ(raw.setValue(QStringLiteral("List"), RegistryValue::fromMultiString({QStringLiteral("a")})),
              ERROR_SUCCESS);
    ASSERT_EQ(raw.setValue(QStringLiteral("Word"), RegistryValue::fromString(QStringLiteral("abc"))),
              ERROR_SUCCESS);

    struct Case {
        const char* name;
        VARTYPE asked;
        HRESULT code;
        const char* text;
    };
    const Case cases[] = {
        {"Missing", VT_EMPTY, E_INVALIDARG, "Requested property could not be found."},
        {"List", VT_EMPTY, E_FAIL, "Registry type is not yet supported."},
        {"Word", VT_I4, E_FAIL, "Unable to coerce value to requested type."},
    };
    // Both E_FAIL cases expect different texts from ErrorDescription, so the description follows
    // the latest failure rather than the code alone. It also survives takeRaisedError.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant out;
        EXPECT_EQ(read(QString::fromLatin1(c.name), c.asked, out), c.code);
        EXPECT_EQ(takeRaisedError().description, QString::fromUtf8(c.text));
        ComPtr<IVYKError> errors;
        ASSERT_EQ(bag->QueryInterface(IVYKError::iid, errors.putVoid()), S_OK);
        QString description;
        EXPECT_EQ(errors->ErrorDescription(c.code, &description), S_OK);
        EXPECT_EQ(description, QString::fromUtf8(c.text));
    }

    // A BSTR array is refused with E_FAIL before anything is stored.
    Variant texts{std::make_unique<platform::SafeArray>(VT_BSTR, 2)};
    EXPECT_EQ(properties->Write(QStringLiteral("Texts"), &texts), E_FAIL);
    EXPECT_EQ(takeRaisedError().description, QStringLiteral("Variant type is not yet supported."));
    EXPECT_FALSE(storedValue(HKEY_CURRENT_USER, key, QStringLiteral("Texts")));

    EXPECT_EQ(properties->Read(QStringLiteral("Word"), nullptr, nullptr), E_POINTER);
    // An empty name yields E_POINTER even with this unsupported variant, so the name is checked
    // before the value's type.
    EXPECT_EQ(properties->Write(QString(), &texts), E_POINTER);
}

TEST_F(RegistryBagTest, AKeyThatCannotBeOpenedFailsWithoutChangingTheBag)
{
    ASSERT_EQ(bag->put_BaseKey(LONG(HKEY_USERS)), S_OK); // accepted, but not kept on this system
    // Section is set after BaseKey because a new base key empties it. The failed Write still
    // leaves it as set, and the read then reports the missing key.
    ASSERT_EQ(bag->put_Section(QStringLiteral("Anywhere")), S_OK);
    Variant value(std::int32_t(1));
    EXPECT_EQ(properties->Write(QStringLiteral("Value"), &value), E_FAIL);
    EXPECT_EQ(takeRaisedError().description, QStringLiteral("Unable to create or open registry key."));
    Variant out;
    EXPECT_EQ(read(QStringLiteral("Value"), VT_EMPTY, out), E_INVALIDARG);
    QString section;
    EXPECT_EQ(bag->get_Section(&section), S_OK);
    EXPECT_EQ(section, QStringLiteral("Anywhere"));
}

TEST_F(RegistryBagTest, WritingNothingDeletesTheValue)
{
    Variant empty;
    // S_FALSE when there was no value to delete; S_OK once an existing value is removed.
    EXPECT_EQ(properties->Write(QStringLiteral("Gone"), &empty), S_FALSE);
    Variant value(QStringLiteral("x"));
    ASSERT_EQ(properties->Write(QStringLiteral("Gone"), &value), S_OK);
    EXPECT_EQ(properties->Write(QStringLiteral("Gone"), &empty), S_OK);
    EXPECT_FALSE(storedValue(HKEY_CURRENT_USER, key, QStringLiteral("Gone")));
}

TEST_F(RegistryBagTest, BaseKeyAcceptsThePredefinedKeysAndANewOneEmptiesTheSection)
{
    // Values that are not predefined keys are refused, and a refused put leaves the base key at
    // HKEY_CURRENT_USER.
    EXPECT_EQ(bag->put_BaseKey(LONG(0x80000007u)), E_INVALIDARG);
    EXPECT_EQ(bag->put_BaseKey(0x7FFFFFFF), E_INVALIDARG);
    LONG base = 0;
    EXPECT_EQ(bag->get_BaseKey(&base), S_OK);
    EXPECT_EQ(DWORD(base), HKEY_CURRENT_USER);

    EXPECT_EQ(bag->put_BaseKey(LONG(HKEY_CURRENT_USER)), S_OK); // the same key keeps the section
    QString section;
    bag->get_Section(&section);
    EXPECT_EQ(section, settingsRoot);

    // A different base key empties both Section and SubSection, so the writes after it go under
    // HKEY_LOCAL_MACHINE only once the Section is set again.
    EXPECT_EQ(bag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE)), S_OK);
    QString sub;
    bag->get_Section(&section);
    bag->get_SubSection(&sub);
    EXPECT_TRUE(section.isEmpty());
    EXPECT_TRUE(sub.isEmpty());

    ASSERT_EQ(bag->put_Section(settingsRoot), S_OK);
    Variant value(std::int32_t(3));
    ASSERT_EQ(properties->Write(QStringLiteral("Machine"), &value), S_OK);
    EXPECT_TRUE(storedValue(HKEY_LOCAL_MACHINE, settingsRoot, QStringLiteral("Machine")));
}

TEST_F(RegistryBagTest, DeleteSectionRemovesTheWholeTree)
{
    for (const char* sub : {"MainFrame\\A\\B", "MainFrame\\A\\C", "MainFrame\\D", "Other"}) {
        RegistryKey k;
        ASSERT_EQ(k.create(HKEY_CURRENT_USER, settingsRoot + QLatin1Char('\\') + QString::fromLatin1(sub)),
                  ERROR_SUCCESS);
        ASSERT_EQ(k.setValue(QStringLiteral("V"), RegistryValue::fromDword(1)), ERROR_SUCCESS);
    }
    // Removes Section\SubSection along with every descendant (A\B, A\C, D) while keeping the
    // sibling Other; the bag's Section and SubSection stay as they were.
    EXPECT_EQ(bag->DeleteSection(), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, key));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, settingsRoot + QStringLiteral("\\Other")));
    QString section, sub;
    bag->get_Section(&section);
    bag->get_SubSection(&sub);
    EXPECT_EQ(section, settingsRoot);
    EXPECT_EQ(sub, QStringLiteral("MainFrame"));

    EXPECT_EQ(bag->DeleteSection(), S_OK); // already gone

    // Without a SubSection the last part of the Section is the key deleted.
    ASSERT_EQ(bag->put_Section(settingsRoot + QStringLiteral("\\Other")), S_OK);
    EXPECT_EQ(bag->DeleteSection(), S_OK);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, settingsRoot + QStringLiteral("\\Other")));
    EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, settingsRoot));
}

TEST_F(RegistryBagTest, DeleteSectionOfAnEmptyPathLeavesTheHiveAlone)
{
    RegistryKey k;
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, settingsRoot), ERROR_SUCCESS);
    ASSERT_EQ(k.setValue(QStringLiteral("Keep"), RegistryValue::fromDword(1)), ERROR_SUCCESS);
    ASSERT_EQ(bag->put_BaseKey(LONG(HKEY_LOCAL_MACHINE)), S_OK); // empties Section and SubSection
    // With an empty path, and with a path of just "\\", DeleteSection refuses with E_INVALIDARG,
    // so the base key's own contents are never deleted.
    EXPECT_EQ(bag->DeleteSection(), E_INVALIDARG);
    EXPECT_TRUE(storedValue(HKEY_LOCAL_MACHINE, settingsRoot, QStringLiteral("Keep")));
    ASSERT_EQ(bag->put_Section(QStringLiteral("\\")), S_OK);
    EXPECT_EQ(bag->DeleteSection(), E_INVALIDARG);
    EXPECT_TRUE(storedValue(HKEY_LOCAL_MACHINE, settingsRoot, QStringLiteral("Keep")));
}

TEST_F(RegistryBagTest, EnumerationNamesSubKeysAndValues)
{
    ComPtr<IVYKEnumBag> enumeration;
    ASSERT_EQ(bag->QueryInterface(IVYKEnumBag::iid, enumeration.putVoid()), S_OK);
    QString name;
    // A missing key gives REGDB_E_KEYMISSING with the usual text, while IsKeyEmpty still succeeds
    // and reports 1.
    EXPECT_EQ(enumeration->get_SubKey(0, &name), REGDB_E_KEYMISSING);
    EXPECT_EQ(takeRaisedError().description, QStringLiteral("Registry key does not exist."));
    LONG empty = -1;
    EXPECT_EQ(bag->IsKeyEmpty(&empty), S_OK);
    EXPECT_EQ(empty, 1);

    RegistryKey k;
    ASSERT_EQ(k.create(HKEY_CURRENT_USER, key + QStringLiteral("\\Zeta")), ERROR_SUCCESS);
    ASSERT_EQ(k.create(HKEY_CURRENT_USER, key + QStringLiteral("\\alpha")), ERROR_SUCCESS);
    ASSERT_EQ(k.open(HKEY_CURRENT_USER, key), ERROR_SUCCESS);
    ASSERT_EQ(k.setValue(QStringLiteral("Width"), RegistryValue::fromDword(640)), ERROR_SUCCESS);
    ASSERT_EQ(k.setValue(QStringLiteral("Title"), RegistryValue::fromString(QString(400, QLatin1Char('t')))),
              ERROR_SUCCESS);

    EXPECT_EQ(bag->IsKeyEmpty(&empty), S_OK);
    EXPECT_EQ(empty, 0);
    // alpha comes back at index 0 although Zeta was created first, so the order is not creation
    // order; the index past the last subkey and the last value gives the same failure code.
    EXPECT_EQ(enumeration->get_SubKey(0, &name), S_OK);
    EXPECT_EQ(name, QStringLiteral("alpha"));
    EXPECT_EQ(enumeration->get_SubKey(1, &name), S_OK);
    EXPECT_EQ(name, QStringLiteral("Zeta"));
    EXPECT_EQ(enumeration->get_SubKey(2, &name), HRESULT(0x80070103));

    // The VT_I4 preset asks for the type, so 640 comes back as a signed integer; the variant is
    // reset before the string read so that it takes the stored type.
    Variant value(std::int32_t(0));
    EXPECT_EQ(enumeration->get_Value(0, &name, &value), S_OK);
    EXPECT_EQ(name, QStringLiteral("Width"));
    EXPECT_EQ(value, Variant(std::int32_t(640)));
    value = Variant();
    EXPECT_EQ(enumeration->get_Value(1, &name, &value), S_OK); // longer data than a fixed buffer held
    EXPECT_EQ(value, Variant(QString(400, QLatin1Char('t'))));
    // A null value pointer returns only the name.
    EXPECT_EQ(enumeration->get_Value(1, &name, nullptr), S_OK);
    EXPECT_EQ(enumeration->get_Value(2, &name, nullptr), HRESULT(0x80070103));
}

} // namespace
