// Releases that other processes send for an object, and the object's end by its owner: once
// CoDisconnectObject has returned on the object's thread, nothing a peer released before reaches the object.
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/local_server.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/com/tests/raw_client.h"
#include "testing/test_bounds.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

using platform::Apartment;

namespace {

constexpr CLSID kOwnedClsid = makeGuid("{3B9C1E40-7D2A-4F6B-8C1D-2E3F4A5B6C7D}");

struct IOwnedProbe : IUnknown {
    VYK_DECLARE_IID("3B9C1E41-7D2A-4F6B-8C1D-2E3F4A5B6C7D")
};

// The one object of a program, which its owner ends when the program ends (as a program's main object): its
// AddRef and Release count the program's lock, not the object, which may go as soon as its owner has
// disconnected it. Here it stays, and notes every release that comes after its end.
class OwnedObject final : public platform::ComObject<OwnedObject, IOwnedProbe> {
public:
    static inline std::atomic<int> locks = 0;
    static inline std::atomic<int> releasesAfterEnd = 0;
    static inline std::atomic<bool> ended = false;

    ULONG AddRef() override { return ULONG(++locks); }
    ULONG Release() override
    {
        if (ended) ++releasesAfterEnd;
        return ULONG(--locks);
    }
    // On its thread: what the program's end does before the object goes.
    void end()
    {
        CoDisconnectObject(static_cast<IOwnedProbe*>(this), 0);
        ended = true;
    }
};

// Hands every client the one object.
class OwnedObjectFactory final : public platform::ComObject<OwnedObjectFactory, IClassFactory> {
public:
    explicit OwnedObjectFactory(OwnedObject* object) : m_object(object) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        return m_object->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    OwnedObject* m_object;
};

class RemoteReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VYK_COM_RUNTIME_DIR", QFile::encodeName(m_runtime.filePath(QStringLiteral("run"))));
        m_apartment = m_server.begin();
        OwnedObject::locks = 0;
        OwnedObject::releasesAfterEnd = 0;
        OwnedObject::ended = false;
        ASSERT_EQ(Apartment::runOn(m_apartment,
                                   [this] {
                                       m_object = new OwnedObject;
                                       m_object->internalAddRef(); // the owner's own reference
                                       ComPtr<OwnedObjectFactory> factory;
                                       RETURN_IF_FAILED(OwnedObjectFactory::create(factory, m_object));
                                       return CoRegisterClassObject(kOwnedClsid, factory.get(),
                                                                    CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                                                    &m_cookie);
                                   }),
                  S_OK);
    }
    void TearDown() override
    {
        if (m_cookie) {
            EXPECT_EQ(CoRevokeClassObject(m_cookie), S_OK);
        }
        m_server.stop();
        if (m_object) m_object->internalRelease();
        qunsetenv("VYK_COM_RUNTIME_DIR");
    }

    QTemporaryDir m_runtime;
    platform::testing::StaThread m_server;
    std::shared_ptr<Apartment> m_apartment;
    OwnedObject* m_object = nullptr;
    DWORD m_cookie = 0;
    platform::testing::Watchdog m_watchdog{test_bounds::kDeadlock, "remote release test"};
};

// The server's thread is busy while a client lets go of the object: its release waits in that thread's queue.
// The owner then ends the object there; the queued release comes within CoDisconnectObject, not after it.
TEST_F(RemoteReleaseTest, AReleaseQueuedBeforeTheObjectsEndComesWithinItsDisconnection)
{
    platform::testing::RawClient client(kOwnedClsid);
    const std::uint64_t id = client.createInstance(kOwnedClsid, IID_IUnknown);
    ASSERT_NE(id, 0u);

    std::promise<void> released;
    std::promise<void> ended;
    ASSERT_TRUE(m_apartment->post([&, queued = released.get_future().share()] {
        queued.wait();
        m_object->end();
        ended.set_value();
    }));
    ASSERT_TRUE(client.release(id));
    // The server reads a client's messages in order: once a call to no object is answered, the release has
    // been taken, and waits for the busy thread.
    platform::wire::Message noObject;
    noObject.call = platform::wire::CallKind::QueryInterface;
    noObject.objectId = id + 1000;
    noObject.riid = IID_IUnknown;
    platform::wire::Message reply;
    ASSERT_TRUE(client.call(noObject, reply));
    EXPECT_EQ(reply.hr, RPC_E_DISCONNECTED);
    released.set_value();
    ended.get_future().wait();

    ASSERT_EQ(Apartment::runOn(m_apartment, [] { return S_OK; }), S_OK); // what else waits in the queue
    EXPECT_EQ(OwnedObject::releasesAfterEnd, 0) << "a release reached the object after its end";
    EXPECT_EQ(OwnedObject::locks, 0) << "the client's reference was not released";
}

} // namespace
