/*
 * Checks the component category manager created through CoCreateInstance: descriptions stored per
 * locale id and looked up with fallbacks, enumeration and removal of categories, and matching
 * classes by the categories they implement and require. Results are also checked against keys
 * under HKEY_CLASSES_ROOT. The Categories fixture gets one ICatRegister and queries that same
 * object for ICatInformation, so what is written through reg is read back through info. drain
 * turns a GUID enumerator into a sorted vector, so comparisons do not depend on enumeration order.
 * A last test drives the GUID enumerator on its own through Next, Skip, Clone and Reset.
 */
#include "platform/com/activation.h"
#include "platform/com/categories.h"
#include "platform/registry/registry.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

using platform::RegistryKey;

namespace {

constexpr CATID CATID_Sources = makeGuid("{2A3B4C50-6D7E-4F80-9A1B-2C3D4E5F6071}");
constexpr CATID CATID_Pages = makeGuid("{2A3B4C51-6D7E-4F80-9A1B-2C3D4E5F6071}");
constexpr CATID CATID_Unused = makeGuid("{2A3B4C52-6D7E-4F80-9A1B-2C3D4E5F6071}");
constexpr CATID CATID_NeedsHost = makeGuid("{2A3B4C53-6D7E-4F80-9A1B-2C3D4E5F6071}");
constexpr CLSID CLSID_A = makeGuid("{2A3B4C60-6D7E-4F80-9A1B-2C3D4E5F6071}");
constexpr CLSID CLSID_B = makeGuid("{2A3B4C61-6D7E-4F80-9A1B-2C3D4E5F6071}");
constexpr CLSID CLSID_C = makeGuid("{2A3B4C62-6D7E-4F80-9A1B-2C3D4E5F6071}");
// Passed as a category count, ULONG(-1) stands for "any": the implemented or required list is then
// not used as a filter at all, which the match cases below rely on.
constexpr ULONG any = ULONG(-1);

// Reads one GUID per Next call until Next stops returning S_OK, so both the end and an error end
// the loop; a null enumerator gives an empty vector. The result is sorted to compare against
// sorted expectations.
std::vector<GUID> drain(IEnumGUID* e)
{
    std::vector<GUID> out;
    GUID g;
    while (e && e->Next(1, &g, nullptr) == S_OK)
        out.push_back(g);
    std::sort(out.begin(), out.end());
    return out;
}

class Categories : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   ICatRegister::iid, reg.putVoid()),
                  S_OK);
        // as<> queries the object already created, so both pointers reach the same manager.
        info = reg.as<ICatInformation>();
        ASSERT_TRUE(info);
    }

    ComPtr<ICatRegister> reg;
    ComPtr<ICatInformation> info;
};

struct DescriptionCase {
    const char* name;
    LCID asked;
    const char* expected;
};

TEST_F(Categories, DescriptionIsFoundByLocaleThenLanguageThenAnyStored)
{
    const CATEGORYINFO infos[] = {
        {CATID_Sources, 0x407, QStringLiteral("Audioquelle")},
        {CATID_Sources, 0x409, QStringLiteral("Audio Source")},
    };
    // Two descriptions for one category, under different locale ids.
    ASSERT_EQ(reg->RegisterCategories(2, infos), S_OK);
    // 0x409 has its own entry. 0x807 has none and is answered from 0x407, the case named same
    // language. 0x40C matches neither and falls back to a stored description, here the first one
    // registered.
    const DescriptionCase cases[] = {
        {"exact locale", 0x409, "Audio Source"},
        {"same language, other country", 0x807, "Audioquelle"},
        {"other language: first stored", 0x40C, "Audioquelle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        EXPECT_EQ(info->GetCategoryDesc(CATID_Sources, c.asked, &text), S_OK);
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
    }
    // Stored as the locale id in hex.
    RegistryKey key;
    // Locale ids name the values of the category key, so the 0x409 description is stored under the
    // value "409".
    ASSERT_EQ(
        key.open(HKEY_CLASSES_ROOT, QStringLiteral("Component Categories\\") + CATID_Sources.toString()),
        ERROR_SUCCESS);
    EXPECT_EQ(key.stringValue(QStringLiteral("409")), QStringLiteral("Audio Source"));
}

TEST_F(Categories, DescriptionKeepsAtMost127Characters)
{
    // 200 characters go in and registration still succeeds; only the first 127 come back.
    const CATEGORYINFO longInfo{CATID_Pages, 0x800, QString(200, QLatin1Char('x'))};
    ASSERT_EQ(reg->RegisterCategories(1, &longInfo), S_OK);
    QString text;
    ASSERT_EQ(info->GetCategoryDesc(CATID_Pages, 0x800, &text), S_OK);
    EXPECT_EQ(text, QString(127, QLatin1Char('x')));
}

TEST_F(Categories, MissingCategoryOrDescriptionIsReported)
{
    // Preset so the check below can see that a failed lookup clears the output rather than leaving
    // it.
    QString text = QStringLiteral("stale");
    EXPECT_EQ(info->GetCategoryDesc(CATID_Unused, 0x409, &text), CAT_E_CATIDNOEXIST);
    EXPECT_TRUE(text.isEmpty());
    // A category key with no values: the category exists, so the error is CAT_E_NODESCRIPTION and
    // not CAT_E_CATIDNOEXIST.
    RegistryKey bare;
    ASSERT_EQ(
        bare.create(HKEY_CLASSES_ROOT, QStringLiteral("Component Categories\\") + CATID_Pages.toString()),
        ERROR_SUCCESS);
    EXPECT_EQ(info->GetCategoryDesc(CATID_Pages, 0x409, &text), CAT_E_NODESCRIPTION);
}

TEST_F(Categories, EnumerateAndUnregister)
{
    const CATEGORYINFO infos[] = {{CATID_Sources, 0x409, QStringLiteral("Audio Source")},
                                  {CATID_Pages, 0x409, QStringLiteral("Audio Browser Page")}};
    ASSERT_EQ(reg->RegisterCategories(2, infos), S_OK);
    ComPtr<IEnumCATEGORYINFO> all;
    ASSERT_EQ(info->EnumCategories(0x409, all.put()), S_OK);
    CATEGORYINFO got[3];
    ULONG fetched = 0;
    // Asking for three with only two stored fetches two and returns S_FALSE.
    EXPECT_EQ(all->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    // Sorted because the enumerator does not fix the order of categories.
    std::vector<QString> names{got[0].szDescription, got[1].szDescription};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<QString>{QStringLiteral("Audio Browser Page"), QStringLiteral("Audio Source")}));

    // Removing one category leaves the other readable.
    EXPECT_EQ(reg->UnRegisterCategories(1, &CATID_Sources), S_OK);
    QString text;
    EXPECT_EQ(info->GetCategoryDesc(CATID_Sources, 0x409, &text), CAT_E_CATIDNOEXIST);
    EXPECT_EQ(info->GetCategoryDesc(CATID_Pages, 0x409, &text), S_OK);
    // A category that was never registered: nothing to remove.
    EXPECT_EQ(reg->UnRegisterCategories(1, &CATID_Unused), S_OK);
}

struct MatchCase {
    const char* name;
    std::vector<CATID> implemented; // empty with anyImplemented
    bool anyImplemented;
    std::vector<CATID> required;
    bool anyRequired;
    std::vector<CLSID> expected;
};

TEST_F(Categories, ClassesMatchAnyImplementedAndAllTheirRequiredCategories)
{
    // A implements Sources; B implements Sources and Pages and needs NeedsHost; C implements Pages.
    ASSERT_EQ(reg->RegisterClassImplCategories(CLSID_A, 1, &CATID_Sources), S_OK);
    const CATID both[] = {CATID_Sources, CATID_Pages};
    ASSERT_EQ(reg->RegisterClassImplCategories(CLSID_B, 2, both), S_OK);
    ASSERT_EQ(reg->RegisterClassReqCategories(CLSID_B, 1, &CATID_NeedsHost), S_OK);
    ASSERT_EQ(reg->RegisterClassImplCategories(CLSID_C, 1, &CATID_Pages), S_OK);

    // With A implementing Sources, B implementing Sources and Pages and requiring NeedsHost, and C
    // implementing Pages: a required list of count 0 admits only classes with no requirements, so
    // B drops out of "no requirement offered" and comes back once NeedsHost is offered; any as the
    // required count ignores requirements.
    const MatchCase cases[] = {
        {"implements one, requirements ignored", {CATID_Sources}, false, {}, true, {CLSID_A, CLSID_B}},
        {"no requirement offered", {CATID_Pages}, false, {}, false, {CLSID_C}},
        {"requirement offered", {CATID_Pages}, false, {CATID_NeedsHost}, false, {CLSID_B, CLSID_C}},
        {"any of several", {CATID_Unused, CATID_Sources}, false, {}, true, {CLSID_A, CLSID_B}},
        {"any class without requirements", {}, true, {}, false, {CLSID_A, CLSID_C}},
        {"nobody implements it", {CATID_Unused}, false, {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // any replaces the size when the case asks for it; the empty vector's data() is still
        // passed alongside.
        const ULONG nImpl = c.anyImplemented ? any : ULONG(c.implemented.size());
        const ULONG nReq = c.anyRequired ? any : ULONG(c.required.size());
        ComPtr<IEnumGUID> found;
        ASSERT_EQ(
            info->EnumClassesOfCategories(nImpl, c.implemented.data(), nReq, c.required.data(), found.put()),
            S_OK);
        std::vector<CLSID> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drain(found.get()), expected);
        // IsClassOfCategories must agree with the enumeration for each class: S_OK for the listed
        // ones, S_FALSE for the rest.
        for (const CLSID& clsid : {CLSID_A, CLSID_B, CLSID_C}) {
            const bool listed = std::find(expected.begin(), expected.end(), clsid) != expected.end();
            EXPECT_EQ(info->IsClassOfCategories(clsid, nImpl, c.implemented.data(), nReq, c.required.data()),
                      listed ? S_OK : S_FALSE);
        }
    }

    ComPtr<IEnumGUID> ofB;
    ASSERT_EQ(info->EnumImplCategoriesOfClass(CLSID_B, ofB.put()), S_OK);
    std::vector<CATID> expectedB{CATID_Sources, CATID_Pages};
    std::sort(expectedB.begin(), expectedB.end());
    EXPECT_EQ(drain(ofB.get()), expectedB);
}

TEST_F(Categories, UnregisteringTheLastImplementedCategoryRemovesTheList)
{
    const CATID both[] = {CATID_Sources, CATID_Pages};
    ASSERT_EQ(reg->RegisterClassImplCategories(CLSID_A, 2, both), S_OK);
    const QString list = QStringLiteral("CLSID\\%1\\Implemented Categories").arg(CLSID_A.toString());
    // With Pages still listed, the Implemented Categories key stays.
    ASSERT_EQ(reg->UnRegisterClassImplCategories(CLSID_A, 1, &CATID_Sources), S_OK);
    EXPECT_EQ(RegistryKey().open(HKEY_CLASSES_ROOT, list), ERROR_SUCCESS);
    // Removing the last one deletes that key as well.
    ASSERT_EQ(reg->UnRegisterClassImplCategories(CLSID_A, 1, &CATID_Pages), S_OK);
    EXPECT_EQ(RegistryKey().open(HKEY_CLASSES_ROOT, list), ERROR_FILE_NOT_FOUND);
    // The class key itself stays.
    EXPECT_EQ(RegistryKey().open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + CLSID_A.toString()),
              ERROR_SUCCESS);
}

TEST(GuidEnumerator, NextSkipResetAndCloneKeepTheirPlace)
{
    ComPtr<IEnumGUID> e;
    // Created over the three class ids in the order given.
    ASSERT_EQ(platform::createGuidEnumerator({CLSID_A, CLSID_B, CLSID_C}, e.put()), S_OK);
    GUID g[3];
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(1, g, &fetched), S_OK);
    EXPECT_EQ(g[0], CLSID_A);
    ComPtr<IEnumGUID> clone;
    // The clone is taken after one Next, so it starts at B; later moves of e must not shift it.
    ASSERT_EQ(e->Clone(clone.put()), S_OK);
    // Skipping past the end returns S_FALSE and leaves e at the end, so the next Next fetches
    // nothing.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(e->Next(1, g, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Three asked, two left: B and C come out with S_FALSE.
    EXPECT_EQ(clone->Next(3, g, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(g[0], CLSID_B);
    // Reset goes back to the start, so A comes out again.
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Next(1, g, nullptr), S_OK);
    EXPECT_EQ(g[0], CLSID_A);
    EXPECT_EQ(e->Next(2, g, nullptr), E_POINTER); // more than one needs a count
}

} // namespace
