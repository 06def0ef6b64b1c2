// The fake control of each kind (FakeControl<K>): its scripted members, its window and its event points.
#pragma once

#include "interfaces/outside_controls.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_panel.h"
#include "interfaces/vyk_services.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "platform/ui/control_hosting.h"
#include "testing/frame_fakes/frame_fakes_internal.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace frame_fakes::detail {

// A point that logs its unsubscriptions.
class LoggedPoint final : public platform::ConnectionPoint {
public:
    // The name prefixes each Unadvise entry this point writes to the call log, as "<kind>
    // events.Unadvise" for the Quorrel client's point, so a test can tell which of a control's
    // points a client left.
    LoggedPoint(IConnectionPointContainer& container, REFIID iid, QString name)
        : ConnectionPoint(container, iid), m_name(std::move(name))
    {
    }
    // Logs before calling the base, so the entry is written whatever the base answers for the
    // cookie.
    HRESULT Unadvise(DWORD cookie) override
    {
        logCall(m_name + QStringLiteral(".Unadvise"));
        return ConnectionPoint::Unadvise(cookie);
    }

private:
    QString m_name;
};

// The widget CreateControlWindow hands out; the parent given there owns it as a Qt child, and the
// control also deletes it on DestroyControlWindow or in its destructor.
class FakeWindow final : public platform::ui::ModuleLiveObject, public QWidget {
public:
    explicit FakeWindow(QWidget* parent) : QWidget(parent) {}
};

// Every instance of kind K reads and writes scripts[int(K)], so a script changed during a test
// affects all live fakes of that kind at once, and values one instance puts are read back by the
// others.
template <FakeKind K>
class FakeControl final : public platform::ComObject<
                              FakeControl<K>, platform::DispatchImpl<FakeControl<K>, IDispatch>, IVykControl,
                              platform::SecondaryDispatch<FakeControl<K>, IVYKPanel, &fakeTable<K>>,
                              platform::SecondaryDispatch<FakeControl<K>, IVYKQueryShutdown, &fakeTable<K>>,
                              IPersistPropertyBag, platform::ConnectionPointContainer> {
public:
    // The Quorrel client gets one point, its events; each panel gets a panel-events point plus its
    // own, player or recorder. Only the own point goes into livePoints[int(K)], so the most
    // recently built fake of a kind is the one reached there, and m_ownPoint keeps it for fireOwn.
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
    // Clears livePoints only while it still names this instance's point, so destroying an older
    // fake leaves a newer one's point in place. The QPointer is null once the window is deleted,
    // by DestroyControlWindow or by its parent, and deleting null does nothing.
    ~FakeControl() override
    {
        if (livePoints[int(K)] == m_ownPoint) livePoints[int(K)] = nullptr;
        delete m_window.data();
    }

    // ---- the scripted members
    HRESULT Refused(DISPID dispid)
    {
        // A dispid in the failing map fails every access, whether get, put or method, with its
        // code, passed to reportError with the source "VYK.FakeControl" and kFakeFailureText.
        const auto failing = scripts[int(K)].failing.find(int(dispid));
        if (failing == scripts[int(K)].failing.end()) return S_OK;
        return platform::reportError(failing->second, QStringLiteral("VYK.FakeControl"),
                                     QString::fromLatin1(kFakeFailureText));
    }
    // A refusal comes first, then a stored value. Without one, the Quorrel client reports
    // VYK_E_QUORREL_NO_CONTENT for dispids at or below DISPID_QUORREL_PATH, and every other read
    // answers an empty Variant.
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
    // Logs before the refusal check, so a refused put still appears in the call log; only an
    // accepted put stores, replacing any earlier value for that dispid.
    HRESULT PutValue(DISPID dispid, const Variant& value)
    {
        log(QStringLiteral("put %1 %2").arg(dispid).arg(describeValue(value)));
        RETURN_IF_FAILED(Refused(dispid));
        scripts[int(K)].values[int(dispid)] = value;
        return S_OK;
    }
    // The log line lists the dispid and each argument through describeValue; for example, dispid
    // 15 with "x" and 7 logs "call 15 "x" 7". The refusal check follows, then the known methods
    // update the stored values, so later gets see their effect.
    HRESULT CallMethod(DISPID dispid, const Variant* args, UINT count)
    {
        QString line = QStringLiteral("call %1").arg(dispid);
        for (UINT i = 0; i < count; ++i)
            line += u' ' + describeValue(args[i]);
        log(line);
        RETURN_IF_FAILED(Refused(dispid));
        auto& values = scripts[int(K)].values;
        // LoadAudio's arguments arrive as path, location and date, in that order, and are read
        // from args[0] to args[2].
        if (K == FakeKind::Player && dispid == DISPID_PANEL_LOADAUDIO) {
            values[DISPID_PANEL_PATH] = args[0];
            values[DISPID_PANEL_LOCATION] = args[1];
            values[DISPID_PANEL_DATE] = args[2];
            // The hook runs after the three values are stored, so it sees the new Path, and before
            // any AudioLoaded is queued.
            if (const auto during = scripts[int(K)].duringLoadAudio) during();
            // The real panel tells of the audio once it is open, from its delivery thread: later.
            if (scripts[int(K)].loadFiresAudioLoaded && m_window) {
                // The arguments are copied because the zero-delay timer fires after this call
                // returns. With m_window as the timer's context, Qt drops the call if the window
                // is deleted first.
                std::vector<Variant> loaded(args, args + 3);
                QTimer::singleShot(0, m_window.data(),
                                   [this, loaded] { fireOwn(DISPID_PANELEVENTS_AUDIOLOADED, loaded); });
            }
        } else if (K == FakeKind::Player && dispid == DISPID_PANEL_UNLOADAUDIO) {
            // Blanks the values instead of erasing them, so later gets answer an empty string and
            // date 0, not an empty Variant.
            values[DISPID_PANEL_PATH] = Variant(QString());
            values[DISPID_PANEL_LOCATION] = Variant(QString());
            values[DISPID_PANEL_DATE] = Variant::fromDate(0);
        } else if (K == FakeKind::Quorrel && dispid == DISPID_QUORREL_LOAD) {
            // Quorrel's Load takes location, date and path, in that order, unlike the player's
            // path, location and date.
            values[DISPID_QUORREL_LOCATION] = args[0];
            values[DISPID_QUORREL_DATE] = args[1];
            values[DISPID_QUORREL_PATH] = args[2];
        } else if (K == FakeKind::Quorrel && dispid == DISPID_QUORREL_CLEAR) {
            // Erased rather than blanked, so the next get of any of these falls back to the
            // no-content error.
            for (DISPID content : {DISPID_QUORREL_DATE, DISPID_QUORREL_LOCATION, DISPID_QUORREL_PATH})
                values.erase(int(content));
        }
        return S_OK;
    }
    HRESULT fireOwn(DISPID dispid, const std::vector<Variant>& args)
    {
        // m_ownPoint is set in every constructor branch; the check keeps a null point from being
        // used.
        if (!m_ownPoint) return E_FAIL;
        for (const platform::ConnectionSink& sink : m_ownPoint->sinks())
            sink.invoke(dispid, args);
        return S_OK;
    }

    // fakeTable<K> returns the shared table alone, which both SecondaryDispatch bases are also
    // given.
    static const platform::DispatchTable& dispatchTable() { return fakeTable<K>(); }
    static const FakeControlScript& script() { return scripts[int(K)]; }
    void log(const QString& what) { logCall(QString::fromLatin1(kindName(K)) + u'.' + what); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Read at each query, so a test can hide or restore IVYKQueryShutdown on fakes that
        // already exist; every other interface goes to the ComObject base.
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
        // find matches both the dispid and the invoke flags, so a put on a dispid that the kind's
        // table has only as a get falls through to the shared table.
        if (kindTable<K>().find(dispid, flags))
            return kindTable<K>().invoke(this, dispid, flags, params, result, excepInfo, argErr);
        return sharedTable<K>().invoke(this, dispid, flags, params, result, excepInfo, argErr);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override
    {
        // With advisable off, no point can be found and no client can subscribe, but the points
        // still exist and livePoints still names one.
        if (!script().advisable) return CONNECT_E_NOCONNECTION;
        return platform::ConnectionPointContainer::FindConnectionPoint(riid, point);
    }

    // ---- IVykControl
    HRESULT SetSite(IVykControlSite* site) override
    {
        // Stored only so put_CompactMode can call OnViewChanged; passing null stops that
        // notification.
        m_site = site;
        return S_OK;
    }
    HRESULT CreateControlWindow(QWidget* parent, const QRect* rect, QWidget** window) override
    {
        // One window per control: a later call returns the same widget, keeps its first parent and
        // moves it only when rect is given.
        if (!m_window) m_window = new FakeWindow(parent);
        if (rect) m_window->setGeometry(*rect);
        *window = m_window;
        return S_OK;
    }
    HRESULT DestroyControlWindow() override
    {
        log(QStringLiteral("DestroyControlWindow"));
        // S_FALSE once no window exists, whether it was never created or was already deleted,
        // including by a second call.
        if (!m_window) return S_FALSE;
        delete m_window.data();
        return S_OK;
    }
    // The requested size is ignored; the caller is granted the scripted extent, 380 by 100 unless
    // a test changes it.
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
        // Keys compare as text, so Ctrl+Shift+A matches the entry "Ctrl+Shift+A". Only a match is
        // logged and taken with S_OK; any other key gets S_FALSE.
        const QString text = keyText(key->modifiers(), Qt::Key(key->key()));
        if (!script().accelerators.contains(text)) return S_FALSE;
        log(QStringLiteral("TranslateAccelerator ") + text);
        return S_OK;
    }
    HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) override
    {
        // Every hot key is logged and taken, unlike TranslateAccelerator, which checks the script.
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
        // Logs the request even when the script refuses it; a refusal leaves m_compact unchanged
        // and neither notifies the site nor fires.
        log(QStringLiteral("CompactMode %1").arg(value ? 1 : 0));
        if (FAILED(script().compactMode)) return script().compactMode;
        m_compact = value ? 1 : 0;
        // As the player panel: the site's view notification first, then the event.
        if (m_site) m_site->OnViewChanged();
        // The Quorrel client has no panel-events point, so fire returns E_FAIL there; the put
        // still succeeds.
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
        // Normalised before logging, so a put of 5 logs "StereoMode 1". No event is fired, unlike
        // CompactMode.
        m_stereo = value ? 1 : 0;
        log(QStringLiteral("StereoMode %1").arg(m_stereo));
        return S_OK;
    }

    // ---- IVYKQueryShutdown
    HRESULT QueryShutdown(LONG*) override
    {
        // Logged before the environment veto is checked, so every query appears in the log.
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
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override
    {
        // The hook runs before the scripted result is applied, so it also runs when Load then
        // fails.
        log(QStringLiteral("Load"));
        if (const auto during = script().duringLoad) during(bag);
        if (FAILED(script().load))
            return platform::reportError(script().load, QStringLiteral("VYK.FakePanel"),
                                         script().loadDescription);
        return S_OK;
    }
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        // The flags come from IVYKBag only when the bag offers it; otherwise they stay 0, which
        // never meets saveFailsForFlags.
        ComPtr<IVYKBag> sections;
        ULONG flags = 0;
        if (bag && SUCCEEDED(bag->QueryInterface(IVYKBag::iid, sections.putVoid())))
            sections->get_Flags(&flags);
        log(QStringLiteral("Save %1").arg(flags));
        Variant mark{std::int32_t(1)};
        // The marker "<kind>Saved" = 1 is written before the failure check, so a failed save still
        // leaves it in the bag.
        if (bag) bag->Write(QString::fromLatin1(kindName(K)) + QStringLiteral("Saved"), &mark);
        // Fails when any bit is shared; for example, flags 6 against saveFailsForFlags 2 fail, and
        // against 1 they succeed.
        if (flags & script().saveFailsForFlags)
            return platform::reportError(script().saveFailure, QStringLiteral("VYK.FakePanel"),
                                         QStringLiteral("The fake panel could not save."));
        return S_OK;
    }

    // Sends a single argument to each sink on the point for iid; returns E_FAIL when this control
    // has no such point.
    HRESULT fire(REFIID iid, DISPID dispid, const Variant& argument)
    {
        platform::ConnectionPoint* point = this->connectionPoint(iid);
        if (!point) return E_FAIL;
        for (const platform::ConnectionSink& sink : point->sinks())
            sink.invoke(dispid, std::span(&argument, 1));
        return S_OK;
    }

    // Set in the constructor; fireOwn sends through it, and the destructor compares it with
    // livePoints.
    platform::ConnectionPoint* m_ownPoint = nullptr;
    // Read and written by the shared table's Enabled members; a control starts enabled.
    LONG m_enabled = 1;
    LONG m_compact = 0;
    LONG m_stereo = 1;
    QPointer<QWidget> m_window;
    IVykControlSite* m_site = nullptr;
};

} // namespace frame_fakes::detail
