// The fake controls of frame_fakes.h.
#include "testing/frame_fakes/frame_fakes.h"

#include "interfaces/outside_controls.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_services.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/persistence.h"
#include "platform/ui/control_hosting.h"
#include "testing/fake_components_internal.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace frame_fakes {
namespace {

std::mutex logMutex;
QStringList callLog;
FakeControlScript scripts[3];
// The own-events point of the live control of each kind (the UI thread's).
platform::ConnectionPoint* livePoints[3] = {};

// What a fresh control holds: an empty player panel, a Quorrel client without content.
void setDefaultValues()
{
    scripts[int(FakeKind::Player)].values = {
        {DISPID_PANEL_PATH, Variant(QString())},
        {DISPID_PANEL_LOCATION, Variant(QString())},
        {DISPID_PANEL_DATE, Variant::fromDate(0)},
        {DISPID_PANEL_RANGESTART, Variant::fromDate(0)},
        {DISPID_PANEL_RANGEEND, Variant::fromDate(0)},
        {DISPID_PANEL_PLAYTIME, Variant::fromDate(0)},
        {DISPID_PANEL_PLAYSPEED, Variant(1.0f)},
        {DISPID_PANEL_BROWSEIFAUDIONOTFOUND, Variant::fromBool(VARIANT_FALSE)},
        {DISPID_PANEL_PLAYONAUDIOLOAD, Variant::fromBool(VARIANT_TRUE)},
        {DISPID_PANEL_PLAYSTATE, Variant(std::int16_t(0))},
    };
    scripts[int(FakeKind::Quorrel)].values = {
        {DISPID_QUORREL_RANGESTART, Variant::fromDate(0)},
        {DISPID_QUORREL_RANGEEND, Variant::fromDate(0)},
        {DISPID_QUORREL_POSITION, Variant::fromDate(0)},
        {DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(0))},
        {DISPID_QUORREL_SPEED, Variant(1.0f)},
    };
}
// A program that loads the library by activation alone starts from these too.
[[maybe_unused]] const bool defaultValuesSet = (setDefaultValues(), true);

void logCall(const QString& entry)
{
    std::lock_guard lock(logMutex);
    callLog.append(entry);
}

const char* kindName(FakeKind kind)
{
    switch (kind) {
    case FakeKind::Player:
        return "player";
    case FakeKind::Recorder:
        return "recorder";
    case FakeKind::Quorrel:
        return "quorrel";
    }
    return "?";
}

QString keyText(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::PortableText);
}

// A point that logs its unsubscriptions.
class LoggedPoint final : public platform::ConnectionPoint {
public:
    LoggedPoint(IConnectionPointContainer& container, REFIID iid, QString name)
        : ConnectionPoint(container, iid), m_name(std::move(name))
    {
    }
    HRESULT Unadvise(DWORD cookie) override
    {
        logCall(m_name + QStringLiteral(".Unadvise"));
        return ConnectionPoint::Unadvise(cookie);
    }

private:
    QString m_name;
};

class FakeWindow final : public platform::ui::ModuleLiveObject, public QWidget {
public:
    explicit FakeWindow(QWidget* parent) : QWidget(parent) {}
};

template <FakeKind K> constexpr CLSID fakeClsid()
{
    if constexpr (K == FakeKind::Player) return makeGuid("{8F1C0A10-3B2D-4E5F-9A1B-2C3D4E5F6071}");
    if constexpr (K == FakeKind::Recorder) return makeGuid("{8F1C0A11-3B2D-4E5F-9A1B-2C3D4E5F6071}");
    return makeGuid("{8F1C0A12-3B2D-4E5F-9A1B-2C3D4E5F6071}");
}

template <FakeKind K> const platform::DispatchTable& fakeTable();
template <FakeKind K> const platform::DispatchTable& kindTable();
template <FakeKind K> const platform::DispatchTable& sharedTable();

template <FakeKind K>
class FakeControl final : public platform::ComObject<
                              FakeControl<K>, platform::DispatchImpl<FakeControl<K>, IDispatch>, IVykControl,
                              platform::SecondaryDispatch<FakeControl<K>, IVYKPanel, &fakeTable<K>>,
                              platform::SecondaryDispatch<FakeControl<K>, IVYKQueryShutdown, &fakeTable<K>>,
                              IPersistPropertyBag, platform::ConnectionPointContainer> {
public:
    FakeControl()
    {
        const QString name = QString::fromLatin1(kindName(K));
        if constexpr (K == FakeKind::Quorrel) {
            livePoints[int(K)] = &this->template addConnectionPoint<LoggedPoint>(
                DIID_QuorrelClientEvents, name + QStringLiteral(" events"));
        } else {
            this->template addConnectionPoint<LoggedPoint>(DIID__DVYKPanelEvents,
                                                           name + QStringLiteral(" panel-events"));
            livePoints[int(K)] = &this->template addConnectionPoint<LoggedPoint>(
                K == FakeKind::Player ? DIID__DVykPlayerPanelEvents : DIID_RecorderPanelEvents,
                name + QStringLiteral(" own-events"));
        }
        m_ownPoint = livePoints[int(K)];
    }
    ~FakeControl() override
    {
        if (livePoints[int(K)] == m_ownPoint) livePoints[int(K)] = nullptr;
        delete m_window.data();
    }

    // ---- the scripted members
    HRESULT Refused(DISPID dispid)
    {
        const auto failing = scripts[int(K)].failing.find(int(dispid));
        if (failing == scripts[int(K)].failing.end()) return S_OK;
        return platform::reportError(failing->second, QStringLiteral("VYK.FakeControl"),
                                     QString::fromLatin1(kFakeFailureText));
    }
    HRESULT GetValue(DISPID dispid, Variant* result)
    {
        RETURN_IF_FAILED(Refused(dispid));
        const auto& values = scripts[int(K)].values;
        const auto value = values.find(int(dispid));
        if (value != values.end()) {
            *result = value->second;
            return S_OK;
        }
        if (K == FakeKind::Quorrel && dispid <= DISPID_QUORREL_PATH)
            return platform::reportError(VYK_E_QUORREL_NO_CONTENT, QStringLiteral("VYK.FakeControl"),
                                         QStringLiteral("No content."));
        *result = Variant();
        return S_OK;
    }
    HRESULT PutValue(DISPID dispid, const Variant& value)
    {
        log(QStringLiteral("put %1 %2").arg(dispid).arg(describeValue(value)));
        RETURN_IF_FAILED(Refused(dispid));
        scripts[int(K)].values[int(dispid)] = value;
        return S_OK;
    }
    HRESULT CallMethod(DISPID dispid, const Variant* args, UINT count)
    {
        QString line = QStringLiteral("call %1").arg(dispid);
        for (UINT i = 0; i < count; ++i)
            line += u' ' + describeValue(args[i]);
        log(line);
        RETURN_IF_FAILED(Refused(dispid));
        auto& values = scripts[int(K)].values;
        if (K == FakeKind::Player && dispid == DISPID_PANEL_LOADAUDIO) {
            values[DISPID_PANEL_PATH] = args[0];
            values[DISPID_PANEL_LOCATION] = args[1];
            values[DISPID_PANEL_DATE] = args[2];
            if (const auto during = scripts[int(K)].duringLoadAudio) during();
            // The real panel tells of the audio once it is open, from its delivery thread: later.
            if (scripts[int(K)].loadFiresAudioLoaded && m_window) {
                std::vector<Variant> loaded(args, args + 3);
                QTimer::singleShot(0, m_window.data(),
                                   [this, loaded] { fireOwn(DISPID_PANELEVENTS_AUDIOLOADED, loaded); });
            }
        } else if (K == FakeKind::Player && dispid == DISPID_PANEL_UNLOADAUDIO) {
            values[DISPID_PANEL_PATH] = Variant(QString());
            values[DISPID_PANEL_LOCATION] = Variant(QString());
            values[DISPID_PANEL_DATE] = Variant::fromDate(0);
        } else if (K == FakeKind::Quorrel && dispid == DISPID_QUORREL_LOAD) {
            values[DISPID_QUORREL_LOCATION] = args[0];
            values[DISPID_QUORREL_DATE] = args[1];
            values[DISPID_QUORREL_PATH] = args[2];
        } else if (K == FakeKind::Quorrel && dispid == DISPID_QUORREL_CLEAR) {
            for (DISPID content : {DISPID_QUORREL_DATE, DISPID_QUORREL_LOCATION, DISPID_QUORREL_PATH})
                values.erase(int(content));
        }
        return S_OK;
    }
    HRESULT fireOwn(DISPID dispid, const std::vector<Variant>& args)
    {
        if (!m_ownPoint) return E_FAIL;
        for (const platform::ConnectionSink& sink : m_ownPoint->sinks())
            sink.invoke(dispid, args);
        return S_OK;
    }

    static const platform::DispatchTable& dispatchTable() { return fakeTable<K>(); }
    static const FakeControlScript& script() { return scripts[int(K)]; }
    void log(const QString& what) { logCall(QString::fromLatin1(kindName(K)) + u'.' + what); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IVYKQueryShutdown::iid && !script().hasQueryShutdown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return platform::ComObject<
            FakeControl<K>, platform::DispatchImpl<FakeControl<K>, IDispatch>, IVykControl,
            platform::SecondaryDispatch<FakeControl<K>, IVYKPanel, &fakeTable<K>>,
            platform::SecondaryDispatch<FakeControl<K>, IVYKQueryShutdown, &fakeTable<K>>,
            IPersistPropertyBag, platform::ConnectionPointContainer>::QueryInterface(riid, ppv);
    }
    // The kind's own members answer before the shared ones (a member of both numbers is the kind's).
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, Variant* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override
    {
        if (kindTable<K>().find(dispid, flags))
            return kindTable<K>().invoke(this, dispid, flags, params, result, excepInfo, argErr);
        return sharedTable<K>().invoke(this, dispid, flags, params, result, excepInfo, argErr);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        if (!script().advisable) return CONNECT_E_NOCONNECTION;
        return platform::ConnectionPointContainer::FindConnectionPoint(riid, point);
    }

    // ---- IVykControl
    HRESULT SetSite(IVykControlSite* site) override
    {
        m_site = site;
        return S_OK;
    }
    HRESULT CreateControlWindow(QWidget* parent, const QRect* rect, QWidget** window) override
    {
        if (!m_window) m_window = new FakeWindow(parent);
        if (rect) m_window->setGeometry(*rect);
        *window = m_window;
        return S_OK;
    }
    HRESULT DestroyControlWindow() override
    {
        log(QStringLiteral("DestroyControlWindow"));
        if (!m_window) return S_FALSE;
        delete m_window.data();
        return S_OK;
    }
    HRESULT SetExtent(const QSize*, QSize* granted) override
    {
        *granted = script().extent;
        return S_OK;
    }
    HRESULT GetExtent(QSize* extent) override
    {
        *extent = script().extent;
        return S_OK;
    }
    HRESULT TranslateAccelerator(QKeyEvent* key) override
    {
        const QString text = keyText(key->modifiers(), Qt::Key(key->key()));
        if (!script().accelerators.contains(text)) return S_FALSE;
        log(QStringLiteral("TranslateAccelerator ") + text);
        return S_OK;
    }
    HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) override
    {
        log(QStringLiteral("OnHotKey ") + keyText(modifiers, key));
        return S_OK;
    }

    // ---- IVYKPanel
    HRESULT get_CompactMode(LONG* value) override
    {
        *value = m_compact;
        return S_OK;
    }
    HRESULT put_CompactMode(LONG value) override
    {
        log(QStringLiteral("CompactMode %1").arg(value ? 1 : 0));
        if (FAILED(script().compactMode)) return script().compactMode;
        m_compact = value ? 1 : 0;
        // As the player panel: the site's view notification first, then the event.
        if (m_site) m_site->OnViewChanged();
        fire(DIID__DVYKPanelEvents, DISPID_VYKPANELEVENTS_VIEWCHANGED, Variant(std::int32_t(m_compact)));
        return S_OK;
    }
    HRESULT get_StereoMode(LONG* value) override
    {
        *value = m_stereo;
        return S_OK;
    }
    HRESULT put_StereoMode(LONG value) override
    {
        m_stereo = value ? 1 : 0;
        log(QStringLiteral("StereoMode %1").arg(m_stereo));
        return S_OK;
    }

    // ---- IVYKQueryShutdown
    HRESULT QueryShutdown(LONG*) override
    {
        log(QStringLiteral("QueryShutdown"));
        // A program under test is scripted through its environment.
        if (qEnvironmentVariableIsSet("VYK_FRAME_FAKES_VETO_SHUTDOWN")) return S_FALSE;
        return script().queryShutdown;
    }

    // ---- IPersistPropertyBag
    HRESULT GetClassID(CLSID* clsid) override
    {
        *clsid = fakeClsid<K>();
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag*, IErrorLog*) override
    {
        log(QStringLiteral("Load"));
        if (FAILED(script().load))
            return platform::reportError(script().load, QStringLiteral("VYK.FakePanel"),
                                         script().loadDescription);
        return S_OK;
    }
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        ComPtr<IVYKBag> sections;
        ULONG flags = 0;
        if (bag && SUCCEEDED(bag->QueryInterface(IVYKBag::iid, sections.putVoid())))
            sections->get_Flags(&flags);
        log(QStringLiteral("Save %1").arg(flags));
        Variant mark{std::int32_t(1)};
        if (bag) bag->Write(QString::fromLatin1(kindName(K)) + QStringLiteral("Saved"), &mark);
        if (flags & script().saveFailsForFlags)
            return platform::reportError(script().saveFailure, QStringLiteral("VYK.FakePanel"),
                                         QStringLiteral("The fake panel could not save."));
        return S_OK;
    }

    HRESULT fire(REFIID iid, DISPID dispid, const Variant& argument)
    {
        platform::ConnectionPoint* point = this->connectionPoint(iid);
        if (!point) return E_FAIL;
        for (const platform::ConnectionSink& sink : point->sinks())
            sink.invoke(dispid, std::span(&argument, 1));
        return S_OK;
    }

    platform::ConnectionPoint* m_ownPoint = nullptr;
    LONG m_enabled = 1;
    LONG m_compact = 0;
    LONG m_stereo = 1;
    QPointer<QWidget> m_window;
    IVykControlSite* m_site = nullptr;
};

template <FakeKind K> platform::DispatchMember getter(DISPID dispid)
{
    return {QStringLiteral("Get%1").arg(dispid),
            dispid,
            platform::MemberKind::PropertyGet,
            {},
            VT_VARIANT,
            [dispid](void* self, Variant*, UINT, Variant* result) {
                return static_cast<FakeControl<K>*>(self)->GetValue(dispid, result);
            }};
}

template <FakeKind K> platform::DispatchMember putter(DISPID dispid)
{
    return {QStringLiteral("Get%1").arg(dispid),
            dispid,
            platform::MemberKind::PropertyPut,
            {{VT_VARIANT}},
            VT_EMPTY,
            [dispid](void* self, Variant* args, UINT, Variant*) {
                return static_cast<FakeControl<K>*>(self)->PutValue(dispid, args[0]);
            }};
}

template <FakeKind K> platform::DispatchMember method(DISPID dispid, int arguments)
{
    return {QStringLiteral("Call%1").arg(dispid),
            dispid,
            platform::MemberKind::Method,
            std::vector<platform::DispatchParam>(std::size_t(arguments), platform::DispatchParam{VT_VARIANT}),
            VT_EMPTY,
            [dispid](void* self, Variant* args, UINT count, Variant*) {
                return static_cast<FakeControl<K>*>(self)->CallMethod(dispid, args, count);
            }};
}

// The members of each kind beyond the shared ones; they answer first (the player's range start is its 4).
// The player's Path, Location and Date are read only: its IVYKPanel members share these numbers.
template <FakeKind K> const platform::DispatchTable& kindTable()
{
    if constexpr (K == FakeKind::Player) {
        static const platform::DispatchTable table{
            getter<K>(1),     getter<K>(2),     getter<K>(3),     getter<K>(4),     putter<K>(4),
            getter<K>(5),     putter<K>(5),     getter<K>(6),     putter<K>(6),     getter<K>(9),
            putter<K>(9),     getter<K>(11),    putter<K>(11),    getter<K>(12),    putter<K>(12),
            getter<K>(13),    putter<K>(13),    method<K>(20, 3), method<K>(21, 0), method<K>(22, 0),
            method<K>(23, 0), method<K>(24, 0), method<K>(25, 0),
        };
        return table;
    } else if constexpr (K == FakeKind::Recorder) {
        static const platform::DispatchTable table{getter<K>(1), getter<K>(2), getter<K>(3)};
        return table;
    } else {
        static const platform::DispatchTable table{
            getter<K>(1), putter<K>(1),     getter<K>(2),     putter<K>(2),     getter<K>(3),
            putter<K>(3), getter<K>(4),     putter<K>(4),     getter<K>(5),     putter<K>(5),
            getter<K>(6), putter<K>(6),     getter<K>(7),     putter<K>(7),     getter<K>(8),
            putter<K>(8), method<K>(15, 3), method<K>(18, 2), method<K>(19, 0),
        };
        return table;
    }
}

template <FakeKind K> const platform::DispatchTable& sharedTable()
{
    using platform::MemberKind;
    using Fake = FakeControl<K>;
    static const platform::DispatchTable table{
        {QStringLiteral("Enabled"),
         DISPID_PANEL_ENABLED,
         MemberKind::PropertyGet,
         {},
         VT_BOOL,
         [](void* self, Variant*, UINT, Variant* result) {
             *result = Variant::fromBool(static_cast<Fake*>(self)->m_enabled ? VARIANT_TRUE : VARIANT_FALSE);
             return S_OK;
         }},
        {QStringLiteral("Enabled"),
         DISPID_PANEL_ENABLED,
         MemberKind::PropertyPut,
         {{VT_I4}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             auto* fake = static_cast<Fake*>(self);
             fake->m_enabled = args[0].lVal() ? 1 : 0;
             fake->log(QStringLiteral("Enabled %1").arg(fake->m_enabled));
             return S_OK;
         }},
        {QStringLiteral("Recording"),
         DISPID_RECORDER_RECORDING,
         MemberKind::PropertyGet,
         {},
         VT_I4,
         [](void*, Variant*, UINT, Variant* result) {
             if (Fake::script().recordingThrows) return DISP_E_EXCEPTION;
             *result = Variant(std::int32_t(Fake::script().recording));
             return S_OK;
         }},
        {QStringLiteral("Suspending"),
         DISPID_RECORDER_SUSPENDING,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             static_cast<Fake*>(self)->log(QStringLiteral("Invoke 7"));
             return S_OK;
         }},
        {QStringLiteral("Release"),
         DISPID_QUORREL_RELEASE,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             static_cast<Fake*>(self)->log(QStringLiteral("Invoke 17"));
             return S_OK;
         }},
        {QStringLiteral("CompactMode"),
         DISPID_IVYKPANEL_COMPACTMODE,
         MemberKind::PropertyPut,
         {{VT_I4}},
         VT_EMPTY,
         [](void* self, Variant* args, UINT, Variant*) {
             return static_cast<Fake*>(self)->put_CompactMode(args[0].lVal());
         }},
        {QStringLiteral("QueryShutdown"),
         DISPID_VYKQUERYSHUTDOWN_QUERYSHUTDOWN,
         MemberKind::Method,
         {},
         VT_EMPTY,
         [](void* self, Variant*, UINT, Variant*) {
             return static_cast<Fake*>(self)->QueryShutdown(nullptr);
         }},
    };
    return table;
}

template <FakeKind K> const platform::DispatchTable& fakeTable()
{
    return sharedTable<K>();
}

template <FakeKind K> platform::ModuleClass moduleClass(const char* progId)
{
    platform::ClassRegistration registration;
    registration.clsid = fakeClsid<K>();
    registration.description = QStringLiteral("Fake ") + QString::fromLatin1(kindName(K));
    registration.progId = QString::fromLatin1(progId);
    return {&FakeControl<K>::createInstance, registration};
}

std::span<const platform::ModuleClass> frameClasses()
{
    static const platform::ModuleClass classes[] = {
        moduleClass<FakeKind::Player>(VykPlayerPanelProgId),
        moduleClass<FakeKind::Recorder>(RecorderPanelProgId),
        moduleClass<FakeKind::Quorrel>(QuorrelClientProgId),
    };
    return classes;
}

} // namespace

QString describeValue(const Variant& value)
{
    switch (value.vt()) {
    case VT_EMPTY:
        return QStringLiteral("empty");
    case VT_BSTR:
        return u'"' + value.bstrVal() + u'"';
    case VT_DATE:
        return QStringLiteral("d:") + QString::number(value.date(), 'f', 9);
    case VT_R4:
        return QString::number(value.fltVal());
    case VT_R8:
        return QString::number(value.dblVal());
    case VT_BOOL:
        return value.boolVal() ? QStringLiteral("true") : QStringLiteral("false");
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return QStringLiteral("object");
    default: {
        Variant number = value;
        return SUCCEEDED(number.changeType(VT_I4)) ? QString::number(number.lVal()) : QStringLiteral("?");
    }
    }
}

HRESULT fireFakeEvent(FakeKind kind, DISPID dispid, std::vector<Variant> args)
{
    platform::ConnectionPoint* point = livePoints[int(kind)];
    if (!point) return E_FAIL;
    for (const platform::ConnectionSink& sink : point->sinks())
        sink.invoke(dispid, args);
    return S_OK;
}

FakeControlScript& fakeScript(FakeKind kind)
{
    return scripts[int(kind)];
}

QStringList fakeCallLog()
{
    std::lock_guard lock(logMutex);
    return callLog;
}

void clearFakeCallLog()
{
    std::lock_guard lock(logMutex);
    callLog.clear();
}

void resetFrameFakes()
{
    for (FakeControlScript& script : scripts)
        script = FakeControlScript();
    setDefaultValues();
    clearFakeCallLog();
}

HRESULT registerFrameFakes()
{
    std::vector<platform::ModuleClass> wanted;
    const auto all = frameClasses();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (scripts[i].registered) wanted.push_back(all[i]);
    return platform::registerModuleClasses(wanted, platform::thisModulePath());
}

QString frameFakesPath()
{
    return platform::thisModulePath();
}

} // namespace frame_fakes

namespace fakes {

std::vector<platform::ModuleClass> frameFakeClasses()
{
    const auto classes = frame_fakes::frameClasses();
    return {classes.begin(), classes.end()};
}

} // namespace fakes
