/*
 * Creates, enables, switches and destroys the controls the main window hosts. Host wraps a
 * ProgID's control in a hidden ControlContainer stored in the HostedControl. Show swaps which
 * container is visible and puts each control's Enabled property through its IDispatch.
 * VisiblePanel reports the shown one as a number. The QPointer in HostedControl becomes null once
 * its container is deleted, and the methods test it before use.
 */
#include "frame/parts/frame_panels.h"

#include "platform/ui/control_container.h"
#include "platform/ui/control_hosting.h"

namespace {

// A ProgID that names no class is a class that is not registered.
HRESULT ControlCreationResult(HRESULT hr)
{
    // Mapping CO_E_CLASSSTRING lets callers test one code for a control that is not installed.
    return hr == CO_E_CLASSSTRING ? REGDB_E_CLASSNOTREG : hr;
}

} // namespace

IUnknown* HostedControl::control() const
{
    return container ? reinterpret_cast<IUnknown*>(container->control()) : nullptr;
}

ComPtr<IDispatch> HostedControl::dispatch() const
{
    ComPtr<IDispatch> result;
    if (IUnknown* unknown = control()) unknown->QueryInterface(IID_IDispatch, result.putVoid());
    return result;
}

HRESULT CFramePanels::Host(HostedControl& panel, QWidget* parent, const char* progId, int id,
                           const QRect& rect)
{
    auto* container = new platform::ui::ControlContainer(parent);
    // The name is the id in decimal, for example "1002" for the player panel.
    if (id != 0) container->setObjectName(QString::number(id));
    container->setGeometry(rect);
    const HRESULT hr = ControlCreationResult(container->createControl(QString::fromLatin1(progId)));
    // On failure the new container is deleted and the panel keeps whatever container it had
    // before.
    if (FAILED(hr)) {
        delete container;
        return hr;
    }
    container->hide();
    panel.container = container;
    return S_OK;
}

void CFramePanels::Destroy(HostedControl& panel)
{
    if (!panel.container) return;
    panel.container->destroyControl();
    delete panel.container.data();
}

void CFramePanels::Enable(HostedControl& panel, bool enable)
{
    const ComPtr<IDispatch> dispatch = panel.dispatch();
    if (!dispatch) return;
    // The dispid is looked up once and cached. A value of -1 marks a control without Enabled, so
    // later calls stop at the next check.
    if (panel.enabledDispid == 0) {
        const QString name = QStringLiteral("Enabled");
        DISPID dispid = DISPID_UNKNOWN;
        panel.enabledDispid =
            SUCCEEDED(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &dispid)) ? dispid : -1;
    }
    if (panel.enabledDispid == -1) return;
    Variant current;
    platform::dispatchGetProperty(dispatch.get(), panel.enabledDispid, &current);
    platform::dispatchPutProperty(dispatch.get(), panel.enabledDispid,
                                  Variant::fromBool(enable ? VARIANT_TRUE : VARIANT_FALSE));
}

void CFramePanels::Show(HostedControl& panel)
{
    // Showing the shown panel again does nothing, so its Enabled property is not put twice.
    if (m_shown == &panel) return;
    // A shown panel whose container is gone is only replaced, with no hide and no Enable call.
    if (m_shown && m_shown->container) {
        m_shown->container->hide();
        Enable(*m_shown, false);
    }
    m_shown = &panel;
    if (panel.container) {
        panel.container->show();
        Enable(panel, true);
    }
}

short CFramePanels::VisiblePanel() const
{
    // The Quorrel client, like no panel at all, reads as -1.
    if (m_shown == &m_player) return 0;
    if (m_shown == &m_recorder) return 1;
    return -1;
}
