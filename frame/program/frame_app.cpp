#include "frame/program/frame_app.h"

#include "frame/base/frame_trace.h"
#include "frame/program/frame_registration.h"
#include "frame/resources/frame_strings.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/local_server.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"
#include "shared/errors/error_text.h"

#include "platform/base/win_error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The class object of Frame: every client gets the one object; the program's failure to make it is given
// to every caller.
class CFrameClassFactory final : public platform::ComObject<CFrameClassFactory, IClassFactory> {
public:
    static constexpr bool countsInModule = false;
    explicit CFrameClassFactory(CFrame* frame) : m_frame(frame) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return m_frame->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? CoAddRefServerProcess() : CoReleaseServerProcess();
        return S_OK;
    }

private:
    CFrame* m_frame;
};

} // namespace

HRESULT CreateFrameClassFactory(CFrame* frame, IClassFactory** factory)
{
    if (!frame || !factory) return E_POINTER;
    *factory = nullptr;
    ComPtr<CFrameClassFactory> made;
    RETURN_IF_FAILED(CFrameClassFactory::create(made, frame));
    *factory = made.detach();
    return S_OK;
}

CVykFrameApp::CVykFrameApp(QStringList arguments, FrameAppOptions options)
    : m_arguments(std::move(arguments)), m_switches(ReadStartSwitches(m_arguments)), m_options(options)
{
    InitFrameStrings();
}

CVykFrameApp::~CVykFrameApp()
{
    m_language.Unload();
}

int CVykFrameApp::Run()
{
    if (InitInstance()) QCoreApplication::exec();
    return ExitInstance();
}

bool CVykFrameApp::InitInstance()
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        ShowErrorMessage(IDS_OLE_INIT_FAILED, VYK_E_FRAME_OLE_INIT_FAILED, nullptr);
        m_exitStatus = 1;
        return false;
    }
    m_comInitialized = true;
    if (m_switches.registration != RegistrationSwitch::None) return RunRegistrationSwitch();
    m_language.Load(LanguageLibraryName(QStringLiteral("VykFrame")));
    m_running = platform::NamedEvent::create(FrameRunningEventName, true, false);
    if (!m_running) {
        ShowErrorMessage(IDS_START_FAILED, HRESULT_FROM_WIN32(platform::lastError()), nullptr);
        m_exitStatus = 1;
        return false;
    }
    if (m_running->alreadyExisted() && !m_switches.embedding) {
        FrameTrace(QStringLiteral("second start"));
        const InstanceWait wait = WaitForRunningInstance();
        if (wait == InstanceWait::TimedOut) {
            ShowErrorCodeMessage(VYK_E_FRAME_START_TIMED_OUT, nullptr);
            m_exitStatus = 1;
            return false;
        }
        if (!m_running) {
            ShowErrorMessage(IDS_START_FAILED, HRESULT_FROM_WIN32(platform::lastError()), nullptr);
            m_exitStatus = 1;
            return false;
        }
        if (wait == InstanceWait::Serving) {
            m_exitStatus = SecondStart();
            return false;
        }
        FrameTrace(QStringLiteral("the other instance has ended"));
    }
    if (m_options.handOverOnly) {
        FrameTrace(QStringLiteral("no display"));
        ShowErrorCodeMessage(VYK_E_FRAME_NO_DISPLAY, nullptr);
        m_exitStatus = 1;
        return false;
    }
    // A start by activation is awaited by its client already.
    if (!m_switches.embedding) m_startHold = std::make_unique<platform::ServerStartHold>(CLSID_Frame);
    FrameTrace(m_switches.embedding ? QStringLiteral("first start by activation")
                                    : QStringLiteral("first start"));
    ::setpriority(PRIO_PROCESS, 0, -5); // best effort: an ordinary user may not raise it
    registerVykFrameProxies();
    return RegisterClassObject();
}

bool CVykFrameApp::RunRegistrationSwitch()
{
    const HRESULT hr = m_switches.registration == RegistrationSwitch::Register
                           ? RegisterFrameServer(QCoreApplication::applicationFilePath())
                           : UnregisterFrameServer();
    m_exitStatus = SUCCEEDED(hr) ? 0 : 1;
    return false;
}

bool CVykFrameApp::RegisterClassObject()
{
    HRESULT hr = CFrame::Create(*this, JoinCommandLine(m_arguments), &m_frame);
    // A start by hand repairs its registration once its window shows (the check reads the registry's
    // classes), still before the class object is registered.
    if (!m_switches.embedding && !m_switches.automation)
        RepairFrameServer(QCoreApplication::applicationFilePath());
    if (hr == E_FAIL) { // the window has shown why
        m_exitStatus = 1;
        return false;
    }
    if (SUCCEEDED(hr)) {
        hr = CreateFrameClassFactory(m_frame, m_factory.put());
    }
    if (SUCCEEDED(hr)) StartServing();
    if (SUCCEEDED(hr))
        hr = CoRegisterClassObject(CLSID_Frame, m_factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                   &m_classCookie);
    m_startHold.reset(); // registered, or no longer starting: waiting activations go on
    if (hr == CO_E_OBJISREG && m_switches.embedding) {
        // Started for an activation that another instance got ahead of: its client reaches that one.
        FrameTrace(QStringLiteral("another instance serves"));
        m_exitStatus = 0;
        return false;
    }
    if (hr == E_ACCESSDENIED) {
        // The folder of the class object's socket is not private: say which, not "free memory".
        ShowErrorTextMessage(FrameText(IDS_FRAME_SERVER_FOLDER).arg(platform::localServerFolder()),
                             VYK_E_FRAME_SERVER_FOLDER, nullptr);
        m_exitStatus = 1;
        return false;
    }
    if (FAILED(hr)) {
        ShowErrorMessage(IDS_START_FAILED, hr, nullptr);
        m_exitStatus = 1;
        return false;
    }
    // A second start hands its request over from now on: it waits its turn behind the start-up request,
    // also while a box of the start-up holds the window.
    if (m_frame && m_frame->window()) m_running->set();
    if (m_startUpServed) TraceRunning();
    return true;
}

void CVykFrameApp::StartUpServed()
{
    m_startUpServed = true;
    if (m_classCookie) TraceRunning();
}

void CVykFrameApp::TraceRunning()
{
    Q_ASSERT_X(m_classCookie && m_startUpServed, Q_FUNC_INFO, "running once served and registered");
    FrameTrace(QStringLiteral("running"));
}

void CVykFrameApp::StartServing()
{
    std::lock_guard lock(m_startLock);
    Q_ASSERT_X(!m_serving, Q_FUNC_INFO, "the program starts serving once");
    for (; m_startRefs > 0; --m_startRefs)
        CoAddRefServerProcess();
    m_serving = true;
}

CVykFrameApp::InstanceWait CVykFrameApp::WaitForRunningInstance()
{
    constexpr DWORD kSliceMs = 100;
    QDeadlineTimer deadline(qint64(m_options.firstStartWaitMs));
    for (;;) {
        const DWORD slice = DWORD(std::min<qint64>(kSliceMs, deadline.remainingTime()));
        if (m_running->wait(slice) == WAIT_OBJECT_0) return InstanceWait::Serving;
        // Holding the event no longer, this start sees whether anyone else does.
        m_running.reset();
        m_running = platform::NamedEvent::create(FrameRunningEventName, true, false);
        if (!m_running || !m_running->alreadyExisted()) return InstanceWait::Gone;
        if (deadline.hasExpired()) return InstanceWait::TimedOut;
    }
}

int CVykFrameApp::SecondStart()
{
    registerVykFrameProxies();
    CLSID clsid;
    ComPtr<IVYKCommandLine> commandLine;
    HRESULT hr = CLSIDFromProgID(QString::fromLatin1(FrameVersionIndependentProgId), &clsid);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IVYKCommandLine::iid, commandLine.putVoid());
    if (FAILED(hr)) {
        ShowErrorCodeMessage(VYK_E_FRAME_NOT_CREATABLE, nullptr);
        return 1;
    }
    ComPtr<IVykFrameDispatch> frame;
    LONG window = 0;
    if (SUCCEEDED(commandLine.as(frame)) && SUCCEEDED(frame->get_Window(&window)) && window) {
        FrameTrace(QStringLiteral("raise %1").arg(window));
        platform::ui::uiServices().bringForeignWindowToFront(std::uint64_t(std::uint32_t(window)));
    }
    frame.reset();
    hr = commandLine->put_CommandLine(JoinCommandLine(m_arguments));
    m_running.reset();
    if (FAILED(hr)) {
        // The running instance shows the box; this start only says why in its terminal and ends.
        const QString why = FormatErrorLine(GetObjectErrorText(hr, commandLine.get()), hr);
        FrameTrace(QStringLiteral("refused ") + why);
        std::fprintf(stderr, "VykFrame: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}

int CVykFrameApp::ExitInstance()
{
    m_startHold.reset();
    if (m_classCookie) CoRevokeClassObject(std::exchange(m_classCookie, 0));
    m_factory.reset();
    if (CFrame* frame = std::exchange(m_frame, nullptr)) frame->Destroy();
    m_running.reset(); // closed only now: Frame's end has reset it
    if (m_comInitialized) CoUninitialize();
    m_comInitialized = false;
    FrameTrace(QStringLiteral("exit %1").arg(m_exitStatus));
    return m_exitStatus;
}

ULONG CVykFrameApp::Lock()
{
    {
        std::lock_guard lock(m_startLock);
        if (!m_serving) return ++m_startRefs;
    }
    return CoAddRefServerProcess();
}

ULONG CVykFrameApp::Unlock()
{
    {
        std::lock_guard lock(m_startLock);
        if (!m_serving) return m_startRefs > 0 ? --m_startRefs : 0;
    }
    const ULONG count = CoReleaseServerProcess();
    // The server has stopped taking activations: a start from now on waits for the next instance.
    if (count == 0 && m_running) m_running->reset();
    return count;
}

void CVykFrameApp::FrameDestroyed()
{
    if (m_running) m_running->reset();
}

void CVykFrameApp::SessionEnded()
{
    m_exitStatus = 0;
    // Not quit(): a window that refuses its close (a panel that would keep the frame open) cancels that.
    QCoreApplication::exit(0);
}
