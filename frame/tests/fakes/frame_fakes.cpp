// The fake controls of frame_fakes.h and the entry points of the library VykFrameFakes.
#include "frame/tests/fakes/frame_fakes.h"

#include "frame/outside_controls.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_services.h"
#include "platform/com/connection_points.h"
#include "platform/com/error_info.h"
#include "platform/com/marshal.h"
#include "platform/com/module_exports.h"
#include "platform/com/persistence.h"
#include "platform/ui/control_hosting.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <mutex>

namespace frame_fakes {
namespace {

std::mutex logMutex;
QStringList callLog;
FakeControlScript scripts[3];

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
            this->template addConnectionPoint<LoggedPoint>(DIID_QuorrelClientEvents,
                                                           name + QStringLiteral(" events"));
        } else {
            this->template addConnectionPoint<LoggedPoint>(DIID__DVYKPanelEvents,
                                                           name + QStringLiteral(" panel-events"));
            this->template addConnectionPoint<LoggedPoint>(K == FakeKind::Player ? DIID__DVykPlayerPanelEvents
                                                                                 : DIID_RecorderPanelEvents,
                                                           name + QStringLiteral(" own-events"));
        }
    }
    ~FakeControl() override { delete m_window.data(); }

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

    LONG m_enabled = 1;
    LONG m_compact = 0;
    LONG m_stereo = 1;
    QPointer<QWidget> m_window;
    IVykControlSite* m_site = nullptr;
};

template <FakeKind K> const platform::DispatchTable& fakeTable()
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

template <FakeKind K> platform::ModuleClass moduleClass(const char* progId)
{
    platform::ClassRegistration registration;
    registration.clsid = fakeClsid<K>();
    registration.description = QStringLiteral("Fake ") + QString::fromLatin1(kindName(K));
    registration.progId = QString::fromLatin1(progId);
    return {&FakeControl<K>::createInstance, registration};
}

std::span<const platform::ModuleClass> moduleClasses()
{
    static const platform::ModuleClass classes[] = {
        moduleClass<FakeKind::Player>(VykPlayerPanelProgId),
        moduleClass<FakeKind::Recorder>(RecorderPanelProgId),
        moduleClass<FakeKind::Quorrel>(QuorrelClientProgId),
    };
    return classes;
}

} // namespace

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
    clearFakeCallLog();
}

HRESULT registerFrameFakes()
{
    std::vector<platform::ModuleClass> wanted;
    const auto all = moduleClasses();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (scripts[i].registered) wanted.push_back(all[i]);
    return platform::registerModuleClasses(wanted, platform::thisModulePath());
}

QString frameFakesPath()
{
    return platform::thisModulePath();
}

} // namespace frame_fakes

VYK_EXPORT_COMPONENT_MODULE(frame_fakes::moduleClasses)
