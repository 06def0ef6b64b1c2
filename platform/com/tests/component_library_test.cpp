// The whole path of a component library: registered by regsvr (a child process) into a temporary registry,
// created by ProgID in a worker's apartment, called through proxies, firing events to a sink on this thread,
// failing with error info, found through its category and unloaded once unused.
#include "platform/com/activation.h"
#include "platform/com/categories.h"
#include "platform/com/class_factory.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/library_preload.h"
#include "platform/com/marshal.h"
#include "platform/com/tests/apartment_test_support.h"
#include "platform/com/tests/modules/echo_component.h"
#include "platform/registry/registry.h"
#include "testing/component_registry.h"
#include "testing/spawned_process.h"
#include "testing/temp_registry.h"
#include "testing/test_bounds.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using platform::Apartment;
using platform::RegistryKey;
using platform::testing::StaThread;
using platform::testing::Watchdog;

namespace {

// Path of the regsvr executable, fixed at build time.
const QString regsvrPath = QStringLiteral(VYK_REGSVR_PATH);

// Canonical path, so it compares as a string with the InprocServer32 value regsvr writes and with
// the entries of loadedComponentLibraries.
QString echoPath()
{
    return QFileInfo(QStringLiteral(VYK_TEST_ECHO_PATH)).canonicalFilePath();
}

// Integer form of a thread pointer, matched against the echo object's thread-tag property; only
// equality matters.
std::int64_t tagOf(QThread* thread)
{
    return std::int64_t(reinterpret_cast<std::intptr_t>(thread));
}

// exitCode keeps -1 until runRegsvr sets it, and runRegsvr uses -2 for a run that produced no exit
// code, which matches none of the codes the tests expect.
struct RegsvrRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs regsvr as a child process and waits up to 60 seconds for it. A failed start or a missing
// exit code is recorded as a test failure instead of aborting the test. Output and errors are
// decoded from the local 8-bit encoding, so callers can search either one for a message.
RegsvrRun runRegsvr(const QStringList& args,
                    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    SpawnedProcess process(regsvrPath, args, env);
    RegsvrRun run;
    EXPECT_TRUE(process.started()) << "regsvr did not start";
    const int code = process.finish(60000);
    if (code == -1) {
        ADD_FAILURE() << "regsvr did not finish, or a signal ended it";
        run.exitCode = -2;
    } else {
        run.exitCode = code;
    }
    run.out = QString::fromLocal8Bit(process.output());
    run.err = QString::fromLocal8Bit(process.errors());
    return run;
}

// Reads a string value under HKEY_CLASSES_ROOT, where an empty name reads the key's default value.
// nullopt means the key could not be opened, which is how the unregister checks show that a key is
// gone.
std::optional<QString> classesValue(const QString& path, const QString& name = QString())
{
    RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) return std::nullopt;
    return key.stringValue(name);
}

// With RTLD_NOLOAD, dlopen returns a handle only for a library that is already loaded, and that
// handle takes a reference. dlclose gives the reference back, so checking never keeps the library
// loaded.
bool isLoaded(const QString& path)
{
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

// Unloads every library that is idle now: the first call marks it, the second (no delay) unloads it.
void unloadIdleLibraries()
{
    CoFreeUnusedLibrariesEx(0, 0);
    CoFreeUnusedLibrariesEx(0, 0);
}

// Loads the echo library through an activation that leaves nothing of it alive.
void loadEchoLibrary()
{
    ComPtr<IClassFactory> factory;
    // The factory is released when this function returns, so afterwards the library is loaded but
    // holds no factory or object.
    EXPECT_EQ(CoGetClassObject(CLSID_VykTestEcho, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
}

// An event sink living on the thread that made it: records each Ping and the thread it arrived on.
class PingSink final
    : public platform::ComObject<PingSink, platform::DispatchImpl<PingSink, DVykTestEchoEvents>> {
public:
    // One entry, Ping, that takes a single VT_I4 and returns nothing. The handler stores the value
    // and the thread before it calls onPing, so whoever onPing wakes finds both already recorded.
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            {QStringLiteral("Ping"),
             DISPID_TESTECHOEVENTS_PING,
             platform::MemberKind::Method,
             {{VT_I4}},
             VT_EMPTY,
             [](void* self, Variant* args, UINT, Variant*) {
                 auto* sink = static_cast<PingSink*>(self);
                 sink->values.push_back(args[0].lVal());
                 sink->threads.push_back(QThread::currentThread());
                 if (sink->onPing) sink->onPing();
                 return S_OK;
             }},
        };
        return table;
    }

    std::vector<std::int32_t> values;
    std::vector<QThread*> threads;
    // Optional hook run after each Ping is recorded; empty unless a test sets it.
    std::function<void()> onPing;
};

// Before each test, this thread is made an STA, a real silent regsvr run registers the echo
// library into the temporary registry, and a fresh worker STA is started. TearDown undoes these
// steps in reverse order.
class ComponentLibrary : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        const RegsvrRun run = runRegsvr({QStringLiteral("/s"), echoPath()});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        worker = thread.begin();
    }
    void TearDown() override
    {
        // The worker stops while this thread is still in its apartment; only then does this thread
        // leave it.
        thread.stop();
        CoUninitialize();
    }

    // Creates the echo object by ProgID in the worker's apartment and brings its IDispatch here.
    ComPtr<IDispatch> createOnWorker()
    {
        platform::InterfaceStream* stream = nullptr;
        // The lambda runs on the worker and runOn returns its HRESULT. The stream carries the
        // worker's IDispatch across to this thread, and the locals it captures by reference are
        // read only after runOn returns.
        const HRESULT hr = Apartment::runOn(worker, [&] {
            ComPtr<IDispatch> echo;
            RETURN_IF_FAILED(platform::createInstance(QString::fromLatin1(testEchoIndependentProgId), echo));
            EXPECT_FALSE(platform::isProxy(echo.get())); // created in the caller's own STA
            return CoMarshalInterThreadInterfaceInStream(IID_IDispatch, echo.get(), &stream);
        });
        EXPECT_EQ(hr, S_OK);
        ComPtr<IDispatch> proxy;
        if (SUCCEEDED(hr)) {
            // Unmarshaling here yields a proxy and releases the stream. On any failure the
            // returned pointer stays empty, which callers check with ASSERT_TRUE.
            EXPECT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, proxy.putVoid()), S_OK);
        }
        return proxy;
    }

    // Subscribes `sink` (an object of this thread) to the echo object's events, on the object's thread.
    HRESULT advise(const ComPtr<IDispatch>& echo, PingSink* sink, DWORD* cookie)
    {
        platform::InterfaceStream* stream = nullptr;
        // The sink is marshaled on its own thread and unmarshaled in the echo object's apartment.
        // The point therefore holds a proxy that delivers events back to this thread, and Advise
        // writes the cookie over there before runOn returns.
        RETURN_IF_FAILED(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, sink, &stream));
        return Apartment::runOn(platform::apartmentOf(echo.get()), [&] {
            ComPtr<IUnknown> sinkThere;
            RETURN_IF_FAILED(CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, sinkThere.putVoid()));
            ComPtr<IConnectionPointContainer> container;
            RETURN_IF_FAILED(echo->QueryInterface(IConnectionPointContainer::iid, container.putVoid()));
            ComPtr<IConnectionPoint> point;
            RETURN_IF_FAILED(container->FindConnectionPoint(DVykTestEchoEvents::iid, point.put()));
            return point->Advise(sinkThere.get(), cookie);
        });
    }

    // Declared before the worker thread, so it is constructed before it and destroyed after it.
    Watchdog watchdog{test_bounds::kDeadlock, "component library"};
    StaThread thread;
    std::shared_ptr<Apartment> worker;
};

// Checks what registration in SetUp wrote: the class key with its description, the library path
// with the Apartment model, both ProgIDs, the CurVer link and the category description under its
// 409 value. After an unregister run, those keys must be gone, ProgID lookup must fail and
// creation must report the class as unregistered.
TEST_F(ComponentLibrary, RegsvrWritesTheClassKeysAndRemovesThem)
{
    const QString clsidKey = QStringLiteral("CLSID\\") + CLSID_VykTestEcho.toString();
    EXPECT_EQ(classesValue(clsidKey), QString::fromLatin1(testEchoDescription));
    EXPECT_EQ(classesValue(clsidKey + QStringLiteral("\\InprocServer32")), echoPath());
    EXPECT_EQ(classesValue(clsidKey + QStringLiteral("\\InprocServer32"), QStringLiteral("ThreadingModel")),
              QStringLiteral("Apartment"));
    EXPECT_EQ(classesValue(clsidKey + QStringLiteral("\\ProgID")), QString::fromLatin1(testEchoProgId));
    EXPECT_EQ(classesValue(clsidKey + QStringLiteral("\\VersionIndependentProgID")),
              QString::fromLatin1(testEchoIndependentProgId));
    EXPECT_EQ(classesValue(QStringLiteral("VYK.TestEcho\\CurVer")), QString::fromLatin1(testEchoProgId));
    EXPECT_EQ(classesValue(QStringLiteral("Component Categories\\") + CATID_VykTestComponents.toString(),
                           QStringLiteral("409")),
              QString::fromLatin1(testCategoryDescription));

    // Both the versioned and the version-independent ProgID must resolve to the same CLSID, while
    // the reverse lookup gives the versioned one.
    for (const char* progId : {testEchoProgId, testEchoIndependentProgId}) {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_VykTestEcho) << progId;
    }
    QString progId;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_VykTestEcho, &progId), S_OK);
    EXPECT_EQ(progId, QString::fromLatin1(testEchoProgId));

    const RegsvrRun run = runRegsvr({QStringLiteral("/u"), echoPath()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // /u without /s prints a report, and it must name the entry point that was called.
    EXPECT_TRUE(run.out.contains(QStringLiteral("DllUnregisterServer"))) << run.out.toStdString();
    EXPECT_EQ(classesValue(clsidKey), std::nullopt);
    EXPECT_EQ(classesValue(QStringLiteral("VYK.TestEcho")), std::nullopt);
    EXPECT_EQ(classesValue(QStringLiteral("Interface\\") + DVykTestEchoEvents::iid.toString()), std::nullopt);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(testEchoIndependentProgId), &clsid), CO_E_CLASSSTRING);
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_VykTestEcho, nullptr, CLSCTX_ALL, IID_IUnknown, object.putVoid()),
              REGDB_E_CLASSNOTREG);
}

// The object is made on the worker and used here through a proxy that apartmentOf maps back to the
// worker. A string round-trips through Echo, and the thread tag proves the call ran on the
// worker's QThread.
TEST_F(ComponentLibrary, CreatedByProgIdInWorkerApartmentAndCalledThroughProxy)
{
    const auto echo = createOnWorker();
    ASSERT_TRUE(echo);
    EXPECT_TRUE(platform::isProxy(echo.get()));
    EXPECT_EQ(platform::apartmentOf(echo.get()), worker);

    const Variant text(QStringLiteral("over there"));
    Variant result;
    ASSERT_EQ(
        platform::dispatchInvoke(echo.get(), DISPID_TESTECHO_ECHO, DISPATCH_METHOD, {&text, 1}, &result),
        S_OK);
    EXPECT_EQ(result.bstrVal(), QStringLiteral("over there"));
    Variant tag;
    ASSERT_EQ(platform::dispatchGetProperty(echo.get(), DISPID_TESTECHO_THREADTAG, &tag), S_OK);
    EXPECT_EQ(tag.llVal(), tagOf(thread.qThread()));
}

// A sink on this thread receives events in two ways: nested inside a call this thread is waiting
// on, and later from the object's thread through this thread's event loop. Each event must arrive
// on this thread.
TEST_F(ComponentLibrary, EventsReachTheSinkOnItsOwnThread)
{
    const auto echo = createOnWorker();
    ASSERT_TRUE(echo);
    ComPtr<PingSink> sink;
    ASSERT_EQ(PingSink::create(sink), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(advise(echo, sink.get(), &cookie), S_OK);

    // Fired inside the call: the object calls back into this apartment while it waits for the call.
    ASSERT_EQ(platform::dispatchCall(echo.get(), DISPID_TESTECHO_FIRENOW, std::int32_t(7)), S_OK);
    ASSERT_EQ(sink->values, std::vector<std::int32_t>{7});
    // The value is already recorded when the call returns, without any event loop being run by the
    // test.
    EXPECT_EQ(sink->threads.back(), QThread::currentThread());

    // Fired from the object's thread on its own, after the call: arrives through this thread's event loop.
    QEventLoop loop;
    // The second Ping ends the loop as soon as it is recorded.
    sink->onPing = [&] { loop.quit(); };
    // Bounds the wait, so a lost event fails the ASSERT below instead of hanging the test.
    QTimer::singleShot(test_bounds::kGenerousMs, &loop, &QEventLoop::quit);
    ASSERT_EQ(platform::dispatchCall(echo.get(), DISPID_TESTECHO_FIRELATER, std::int32_t(8)), S_OK);
    // exec is entered only if the second value has not arrived yet, because an onPing that already
    // ran cannot end a loop started after it.
    if (sink->values.size() < 2) loop.exec();
    ASSERT_EQ(sink->values, (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(sink->threads.back(), QThread::currentThread());
}

TEST_F(ComponentLibrary, FailureBringsTheCalleesErrorInfo)
{
    const auto echo = createOnWorker();
    ASSERT_TRUE(echo);
    // Clears any error info left on this thread, so the info read below can only come from this
    // call.
    SetErrorInfo(0, nullptr);
    // The failure's description and the source the callee set both travel back across the proxy
    // with the failing HRESULT.
    EXPECT_EQ(platform::dispatchCall(echo.get(), DISPID_TESTECHO_FAIL, QStringLiteral("The disk is full")),
              TESTECHO_E_FAILED);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    QString description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    EXPECT_EQ(description, QStringLiteral("The disk is full"));
    EXPECT_EQ(source, QString::fromLatin1(testEchoIndependentProgId));
}

// The category is found both by the platform helper and through the standard category manager,
// where locale 0x409 reads the value registered under the name 409.
TEST_F(ComponentLibrary, FoundThroughItsCategory)
{
    EXPECT_EQ(classesOfCategory(CATID_VykTestComponents), std::vector<GUID>{CLSID_VykTestEcho});
    ComPtr<ICatInformation> categories;
    ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                               ICatInformation::iid, categories.putVoid()),
              S_OK);
    QString description;
    EXPECT_EQ(categories->GetCategoryDesc(CATID_VykTestComponents, 0x409, &description), S_OK);
    EXPECT_EQ(description, QString::fromLatin1(testCategoryDescription));
}

struct ThreadingCase {
    const char* name;
    const char* progId;
    // true: the object lands in the host apartment and is reached through a proxy.
    bool onHost; // else on the calling thread, without a proxy
};

// Each case runs on a fresh MTA thread. The apartment-model class must come back as a proxy whose
// thread tag is the host apartment's thread, and the free-threaded class must be a direct pointer
// whose tag is the calling thread.
TEST_F(ComponentLibrary, ThreadingModelDecidesWhereAnMtaCallerGetsTheObject)
{
    const ThreadingCase cases[] = {
        {"apartment class goes to the host apartment", testEchoProgId, true},
        {"free class is made on the caller's thread", testFreeEchoProgId, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t tag = 0;
        std::int64_t callerTag = 0;
        HRESULT created = E_FAIL;
        bool proxy = false;
        // The results are written by reference on the MTA thread and read only after join.
        std::thread mta([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            callerTag = tagOf(QThread::currentThread());
            {
                ComPtr<IDispatch> echo;
                created = platform::createInstance(QString::fromLatin1(c.progId), echo);
                if (SUCCEEDED(created)) {
                    proxy = platform::isProxy(echo.get());
                    Variant value;
                    // The HRESULT is not checked: on failure the tag stays 0 and the comparison
                    // below fails.
                    platform::dispatchGetProperty(echo.get(), DISPID_TESTECHO_THREADTAG, &value);
                    tag = value.llVal();
                }
            }
            CoUninitialize();
        });
        mta.join();
        ASSERT_EQ(created, S_OK);
        EXPECT_EQ(proxy, c.onHost);
        EXPECT_EQ(tag, c.onHost ? tagOf(Apartment::host()->thread()) : callerTag);
    }
}

// An MTA caller asks for the apartment-model class with a non-null outer object. Creating it would
// need the host apartment, so the request is refused with CLASS_E_NOAGGREGATION.
TEST_F(ComponentLibrary, AggregationCannotCrossIntoTheHostApartment)
{
    std::thread aggregating([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ComPtr<IUnknown> object;
        int notAnObject = 0;
        auto* outer = reinterpret_cast<IUnknown*>(&notAnObject); // refused before it is ever called
        EXPECT_EQ(CoCreateInstance(CLSID_VykTestEcho, outer, CLSCTX_ALL, IID_IUnknown, object.putVoid()),
                  CLASS_E_NOAGGREGATION);
        CoUninitialize();
    });
    aggregating.join();
}

// A library loaded ahead of its activation from a thread without an apartment stays loaded, idle, and is
// freed as any idle one; names that lead to no library load nothing.
TEST_F(ComponentLibrary, PreloadedAheadOfItsActivationFromAnyThread)
{
    unloadIdleLibraries(); // what earlier cases left idle
    ASSERT_FALSE(isLoaded(echoPath()));
    // A plain std::thread that never calls CoInitialize, so preloading must work without an
    // apartment.
    std::thread([] {
        for (const char* name : {"VYK.NoSuchClass", "{00000000-0000-0000-0000-000000000000}", ""})
            platform::preloadComponentLibrary(QString::fromLatin1(name));
    }).join();
    EXPECT_FALSE(isLoaded(echoPath()));

    // The version-independent ProgID leads to the echo library, so this preload loads it, and the
    // library must appear in the platform's list of loaded libraries.
    std::thread([] {
        platform::preloadComponentLibrary(QString::fromLatin1(testEchoIndependentProgId));
    }).join();
    EXPECT_TRUE(isLoaded(echoPath()));
    EXPECT_TRUE(platform::loadedComponentLibraries().contains(echoPath()));
    ComPtr<IDispatch> echo = createOnWorker();
    EXPECT_TRUE(echo);
    echo.reset();
    // A no-op queued behind the release of echo, so once it returns the worker has dropped the
    // object and the library is idle.
    ASSERT_EQ(Apartment::runOn(worker, [] { return S_OK; }), S_OK);
    unloadIdleLibraries();
    EXPECT_FALSE(isLoaded(echoPath()));
}

TEST_F(ComponentLibrary, UnloadedOnceItsObjectsAreGone)
{
    auto echo = createOnWorker();
    ASSERT_TRUE(echo);
    ASSERT_TRUE(isLoaded(echoPath()));
    EXPECT_TRUE(platform::loadedComponentLibraries().contains(echoPath()));

    // The live object on the worker must keep the library loaded through both unload passes.
    unloadIdleLibraries();
    EXPECT_TRUE(isLoaded(echoPath())) << "unloaded while an object lives";

    echo.reset();
    ASSERT_EQ(Apartment::runOn(worker, [] { return S_OK; }), S_OK); // the release, queued before, has run
    unloadIdleLibraries();
    EXPECT_FALSE(isLoaded(echoPath()));
    EXPECT_FALSE(platform::loadedComponentLibraries().contains(echoPath()));

    // The class can still be created: the library is loaded again.
    echo = createOnWorker();
    ASSERT_TRUE(echo);
    echo.reset();
    ASSERT_EQ(Apartment::runOn(worker, [] { return S_OK; }), S_OK);
    unloadIdleLibraries();
    EXPECT_FALSE(isLoaded(echoPath()));
}

// In the lock case, LockServer(TRUE) is taken and the factory released, so only the lock holds the
// library. A new factory is then fetched from the still-loaded library, and LockServer(FALSE)
// drops the lock before the factory is used. In both cases the library must unload once the object
// and factory are gone.
TEST_F(ComponentLibrary, HeldFactoryOrServerLockKeepsTheLibraryLoaded)
{
    struct Case {
        const char* name;
        bool lockServer; // take a server lock, then let the factory go
    };
    const Case cases[] = {{"held factory", false}, {"server lock", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(CLSID_VykTestEcho, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   factory.putVoid()),
                  S_OK);
        if (c.lockServer) {
            ASSERT_EQ(factory->LockServer(TRUE), S_OK);
            factory.reset();
        }
        unloadIdleLibraries();
        ASSERT_TRUE(isLoaded(echoPath())) << "the factory's code would be gone";

        // Empty only in the lock case, where the factory was released above.
        if (!factory) {
            ASSERT_EQ(CoGetClassObject(CLSID_VykTestEcho, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                       factory.putVoid()),
                      S_OK);
            ASSERT_EQ(factory->LockServer(FALSE), S_OK);
        }
        ComPtr<IDispatch> echo;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, echo.putVoid()), S_OK);
        EXPECT_EQ(platform::dispatchCall(echo.get(), DISPID_TESTECHO_ECHO, QStringLiteral("still here")),
                  S_OK);
        echo.reset();
        factory.reset();
        unloadIdleLibraries();
        EXPECT_FALSE(isLoaded(echoPath())) << "nothing holds it any more";
    }
}

// Trace of "a later call past the delay": the first call with delay 0 marks the library idle, and
// the second call with delay 0 finds it idle long enough and unloads it. With anHour as the second
// delay the mark is too recent, and an activation between the calls clears the mark, so the second
// call only marks it again.
TEST_F(ComponentLibrary, IdleLibraryIsUnloadedOnlyByALaterCallAfterTheDelay)
{
    // One hour in milliseconds: 3600 × 1000 = 3,600,000.
    constexpr DWORD anHour = 3600 * 1000;
    struct Case {
        const char* name;
        DWORD firstDelay;
        bool activateBetween;
        std::optional<DWORD> secondDelay; // none: no second call
        bool loadedAfter;
    };
    const Case cases[] = {
        {"one call only marks it idle", INFINITE, false, std::nullopt, true},
        {"one call with no delay only marks it idle", 0, false, std::nullopt, true},
        {"a later call within the delay keeps it", 0, false, anHour, true},
        {"a later call past the delay unloads it", 0, false, 0, false},
        {"an activation in between starts the wait again", 0, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadEchoLibrary();
        ASSERT_TRUE(isLoaded(echoPath()));
        CoFreeUnusedLibrariesEx(c.firstDelay, 0);
        if (c.activateBetween) loadEchoLibrary();
        if (c.secondDelay) CoFreeUnusedLibrariesEx(*c.secondDelay, 0);
        EXPECT_EQ(isLoaded(echoPath()), c.loadedAfter);
        EXPECT_EQ(platform::loadedComponentLibraries().contains(echoPath()), c.loadedAfter);
        // Each case must end unloaded, so the next case's loadEchoLibrary really loads the library
        // again.
        unloadIdleLibraries();
        ASSERT_FALSE(isLoaded(echoPath()));
    }
}

struct RegsvrCase {
    const char* name;
    QStringList args;
    int exitCode;
    const char* message; // in stdout or stderr; null: nothing printed at all
    // When set, the test library is told through an environment variable to refuse registration.
    bool refuse = false;
};

// Uses only a temporary registry, not the fixture, so nothing is registered beforehand and this
// thread has no apartment. The rows expect exit code 1 for usage errors, 3 when loading fails, 4
// for a missing entry point, 5 for a refused registration and 0 for success. -s and /S are both
// accepted as the silent option.
TEST(Regsvr, ReportsEachFailureWithItsExitCode)
{
    TempRegistry registry;
    const QString missing = registry.filePath(QStringLiteral("NoSuchLibrary.so"));
    // A library beside regsvr that exports neither registration entry point.
    const QString notComponent =
        QFileInfo(regsvrPath).dir().filePath(QStringLiteral("libvyk_platform_base.so"));
    const RegsvrCase cases[] = {
        {"no library", {}, 1, "Usage"},
        {"unknown option", {QStringLiteral("/x"), echoPath()}, 1, "Usage"},
        {"two libraries", {echoPath(), echoPath()}, 1, "Usage"},
        {"missing file", {missing}, 3, "failed to load"},
        {"missing file, silent", {QStringLiteral("-s"), missing}, 3, nullptr},
        {"no entry point", {notComponent}, 4, "DllRegisterServer was not found"},
        {"no unregister entry", {QStringLiteral("-u"), notComponent}, 4, "DllUnregisterServer was not found"},
        {"refused registration", {echoPath()}, 5, "0x80070005", true},
        {"silent success", {QStringLiteral("/S"), echoPath()}, 0, nullptr},
        {"success", {echoPath()}, 0, "succeeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = QProcessEnvironment::systemEnvironment();
        if (c.refuse) env.insert(QStringLiteral("VYK_TEST_ECHO_REFUSE_REGISTRATION"), QStringLiteral("1"));
        const RegsvrRun run = runRegsvr(c.args, env);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // Output and errors are joined, so the message may appear in either. A null message
        // requires both to be empty.
        const QString printed = run.out + run.err;
        if (c.message)
            EXPECT_TRUE(printed.contains(QString::fromLatin1(c.message))) << printed.toStdString();
        else
            EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
    }
}

} // namespace
