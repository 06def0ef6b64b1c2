// CVykFrameApp, the frame program: its start (registration switches, the language library, one instance on
// the named event "VYKVelmRunning", the class object of Frame), the hand-over of a second start's command
// line to the running instance, and its end when the last reference to Frame goes.
//
// One instance: the event's create tells atomically whether it existed. A start that finds it waits for it
// (the first instance sets it once its window is up and its class object registered, before the start-up
// request is served) and hands its command line over through "VYK.Frame", where it waits its turn.
// A start by activation ("-embedding") never hands over: activation starts it only when no instance
// serves. The event is reset when the server stops taking activations (its module lock reached 0) and when
// Frame goes, and closed only at the end. A start by hand holds the activation of Frame from its start to the
// class object's registration (platform::ServerStartHold): a client activating meanwhile is served by it.
//
// Threads: the UI thread, a single-threaded apartment; the module lock may be released from other threads.
#pragma once

#include "frame/object/frame_object.h"
#include "frame/program/command_line.h"
#include "platform/com/class_factory.h"
#include "platform/com/server_start_hold.h"
#include "platform/kernel/named_event.h"
#include "shared/errors/language_library.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

inline constexpr const char* FrameRunningEventName = "VYKVelmRunning";

struct FrameAppOptions {
    // How long a second start waits for the first one to get ready.
    DWORD firstStartWaitMs = 10000;
    // Without a display the program can only hand its request to a running instance: with no instance
    // running it ends with status 1 instead of starting one.
    bool handOverOnly = false;
};

// The class object of Frame: every client gets `frame` (an outer object: CLASS_E_NOAGGREGATION).
HRESULT CreateFrameClassFactory(CFrame* frame, IClassFactory** factory);

class CVykFrameApp final : public IFrameServerModule {
public:
    // `arguments`: the command line without the program's name.
    explicit CVykFrameApp(QStringList arguments, FrameAppOptions options = {});
    ~CVykFrameApp() override;

    // Starts, runs the message loop while the program serves, ends; the exit status: 0, or 1 after a box
    // (or a failed registration).
    int Run();

    // ---- IFrameServerModule
    ULONG Lock() override;
    ULONG Unlock() override;
    void FrameDestroyed() override;
    void SessionEnded() override;
    void StartUpServed() override;

private:
    bool InitInstance();
    bool RunRegistrationSwitch();
    bool RegisterClassObject();
    void StartServing();
    // Once the class object is registered and the window has served the start-up request (the trace's
    // "running"; the running event is set at the registration).
    void TraceRunning();
    // How a start that met the event of another instance goes on.
    enum class InstanceWait { Serving, Gone, TimedOut };
    // Waits for the other instance to serve, within firstStartWaitMs; when every other holder of the event
    // has gone (an instance that was ending), this start holds a new event and becomes the instance.
    InstanceWait WaitForRunningInstance();
    int SecondStart();
    int ExitInstance();

    QStringList m_arguments;
    StartSwitches m_switches;
    FrameAppOptions m_options;
    CMfcLanguageDll m_language;
    std::unique_ptr<platform::NamedEvent> m_running;
    // A start by hand, until its class object is registered: an activation meanwhile waits for this start.
    std::unique_ptr<platform::ServerStartHold> m_startHold;
    CFrame* m_frame = nullptr;
    ComPtr<IClassFactory> m_factory;
    DWORD m_classCookie = 0;
    // References to Frame taken while the program starts (its window's start-up request, the records of its
    // failure) count here, and move to the module lock only when the class object is registered: one released
    // before then would otherwise bring the lock to 0 and stop the server before it ever served.
    std::mutex m_startLock;
    ULONG m_startRefs = 0;
    bool m_serving = false;
    bool m_startUpServed = false;
    bool m_comInitialized = false;
    int m_exitStatus = 0;
};
