/*
 * Guards where control windows may be made, on the GUI thread and only when it is a
 * single-threaded apartment, and reads a site's ambient DisplayName through its IDispatch.
 */
#include "platform/ui/control_hosting.h"

#include "platform/com/apartment.h"
#include "platform/com/error_info.h"

#include <QCoreApplication>
#include <QThread>

namespace platform::ui {

HRESULT checkControlWindowThread(const QString& source)
{
    QCoreApplication* app = QCoreApplication::instance();
    // With no application instance there is no GUI thread, which also counts as the wrong thread.
    if (!app || QThread::currentThread() != app->thread())
        return reportError(RPC_E_WRONG_THREAD, source,
                           QStringLiteral("A control window can only be made on the GUI thread."));
    const auto apartment = Apartment::current();
    if (!apartment || apartment->kind() != Apartment::Kind::SingleThreaded)
        return reportError(RPC_E_WRONG_THREAD, source,
                           QStringLiteral("A control window needs the GUI thread to be a single-threaded "
                                          "apartment."));
    return S_OK;
}

QString ambientDisplayName(IVykControlSite* site)
{
    if (!site) return {};
    ComPtr<IDispatch> ambient;
    // Any failure, or a value that is not a string, yields an empty name, so a missing name and an
    // empty one look alike.
    if (FAILED(site->GetAmbientDispatch(ambient.put())) || !ambient) return {};
    Variant name;
    if (FAILED(dispatchGetProperty(ambient.get(), DISPID_AMBIENT_DISPLAYNAME, &name))) return {};
    return name.vt() == VT_BSTR ? name.bstrVal() : QString();
}

} // namespace platform::ui
