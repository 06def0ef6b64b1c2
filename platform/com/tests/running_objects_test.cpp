// The running object table within one process: strong and weak entries, revocation and lookups. Lookups
// from another process are in local_server_test.cpp.
#include "platform/com/com_object.h"
#include "platform/com/running_objects.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The class is only a key in the running object table; no factory is registered for it.
constexpr CLSID activeClsid = makeGuid("{6D2E4F30-8A3B-4C5D-9E7F-0A1B2C3D4E5F}");

struct IActive : IUnknown {
    VYK_DECLARE_IID("6D2E4F31-8A3B-4C5D-9E7F-0A1B2C3D4E5F")
};

// Sets the flag it was given in its destructor, so a test sees the moment the last reference goes;
// the flag must outlive the object.
class Active final : public platform::ComObject<Active, IActive> {
public:
    explicit Active(bool* destroyed) : m_destroyed(destroyed) {}
    ~Active() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

class RunningObjectsTest : public ::testing::Test {
protected:
    // Nothing listens for the class: lookups stay in this process.
    void SetUp() override { qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(m_runtime.path())); }
    void TearDown() override { qunsetenv("VYK_COM_RUNTIME_DIR"); }

    QTemporaryDir m_runtime;
};

// Wraps GetActiveObject and optionally reports its HRESULT; the result is empty when nothing is
// registered for the class.
ComPtr<IUnknown> activeObject(HRESULT* hr = nullptr)
{
    ComPtr<IUnknown> found;
    const HRESULT got = GetActiveObject(activeClsid, nullptr, found.put());
    if (hr) *hr = got;
    return found;
}

TEST_F(RunningObjectsTest, AStrongEntryKeepsItsObjectUntilRevoked)
{
    bool destroyed = false;
    ComPtr<Active> object;
    ASSERT_EQ(Active::create(object, &destroyed), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(
        RegisterActiveObject(static_cast<IActive*>(object.get()), activeClsid, ACTIVEOBJECT_STRONG, &cookie),
        S_OK);
    EXPECT_NE(cookie, 0u);
    // The test's only reference goes here, so the object survives only through the strong entry.
    object.reset();
    EXPECT_FALSE(destroyed);
    ComPtr<IUnknown> found = activeObject();
    ASSERT_TRUE(found);
    ComPtr<IActive> itf;
    EXPECT_EQ(found->QueryInterface(IActive::iid, itf.putVoid()), S_OK);
    itf.reset();
    ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    EXPECT_FALSE(destroyed); // `found` still holds it
    HRESULT hr = S_OK;
    // After revocation the lookup fails with MK_E_UNAVAILABLE even though the object is still
    // alive through `found`.
    EXPECT_FALSE(activeObject(&hr));
    EXPECT_EQ(hr, MK_E_UNAVAILABLE);
    found.reset();
    EXPECT_TRUE(destroyed);
}

TEST_F(RunningObjectsTest, AWeakEntryHoldsNoReferenceAndALaterRegistrationTakesOver)
{
    bool firstGone = false, secondGone = false;
    ComPtr<Active> first, second;
    ASSERT_EQ(Active::create(first, &firstGone), S_OK);
    ASSERT_EQ(Active::create(second, &secondGone), S_OK);
    DWORD firstCookie = 0, secondCookie = 0;
    ASSERT_EQ(RegisterActiveObject(static_cast<IActive*>(first.get()), activeClsid, ACTIVEOBJECT_WEAK,
                                   &firstCookie),
              S_OK);
    ASSERT_EQ(RegisterActiveObject(static_cast<IActive*>(second.get()), activeClsid, ACTIVEOBJECT_WEAK,
                                   &secondCookie),
              S_OK);
    // Two entries for one class: the later registration is the one a lookup finds, and revoking it
    // makes the earlier one found again.
    EXPECT_EQ(activeObject().get(), static_cast<IUnknown*>(static_cast<IActive*>(second.get())));
    ASSERT_EQ(RevokeActiveObject(secondCookie, nullptr), S_OK);
    EXPECT_EQ(activeObject().get(), static_cast<IUnknown*>(static_cast<IActive*>(first.get())));

    ASSERT_EQ(RevokeActiveObject(firstCookie, nullptr), S_OK);
    first.reset();
    EXPECT_TRUE(firstGone); // the table held none of its references
    // A revoked cookie is unknown to the table: revoking it again gives E_INVALIDARG.
    EXPECT_EQ(RevokeActiveObject(firstCookie, nullptr), E_INVALIDARG);
    HRESULT hr = S_OK;
    activeObject(&hr);
    EXPECT_EQ(hr, MK_E_UNAVAILABLE);
}

} // namespace
