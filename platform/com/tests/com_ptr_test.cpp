/*
 * Tests ComPtr's reference counting against a stack object whose AddRef and Release only move a
 * counter, so each expected count can be read straight off the object. Wrapping, copying and as<>
 * add a reference, reset and destruction drop one, a move transfers without changing the count,
 * and adopt and detach leave it untouched.
 */
#include "platform/com/com_ptr.h"

#include <gtest/gtest.h>

namespace {

struct ICounted : IUnknown {
    VYK_DECLARE_IID("11111111-2222-3333-4444-555555555555")
};

// Release only decrements and never deletes, so the stack object stays valid when ComPtrs drop it;
// refs starts at 1 for the stack owner itself.
class Counted : public ICounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == ICounted::iid) {
            *ppv = static_cast<ICounted*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

// Trace: starting at 1, a makes 2, copying into b makes 3, moving b into c keeps 3 and empties b,
// resetting c drops to 2, and as<IUnknown> goes through QueryInterface's AddRef to make 3. Leaving
// the scope releases a and u and returns the count to 1.
TEST(ComPtr, CountsReferencesThroughCopyMoveAndReset)
{
    Counted obj;
    {
        ComPtr<ICounted> a(&obj);
        EXPECT_EQ(obj.refs, 2u);
        ComPtr<ICounted> b = a;
        EXPECT_EQ(obj.refs, 3u);
        ComPtr<ICounted> c = std::move(b);
        EXPECT_EQ(obj.refs, 3u);
        EXPECT_FALSE(b);
        c.reset();
        EXPECT_EQ(obj.refs, 2u);
        ComPtr<IUnknown> u = a.as<IUnknown>();
        EXPECT_EQ(obj.refs, 3u);
    }
    EXPECT_EQ(obj.refs, 1u);
}

TEST(ComPtr, AdoptAndDetachKeepTheCountUnchanged)
{
    Counted obj;
    obj.AddRef();
    auto p = ComPtr<ICounted>::adopt(&obj);
    EXPECT_EQ(obj.refs, 2u);
    ICounted* raw = p.detach();
    EXPECT_EQ(raw, &obj);
    EXPECT_EQ(obj.refs, 2u);
}

} // namespace
