/*
 * Builds and maintains the frame program's class registration as a local server. frameServerTree
 * gathers every key and value into a RegistrationTree without touching the registry.
 * RegisterFrameServer always removes the old entries before writing that tree. RepairFrameServer
 * first asks whether the registry already holds exactly that tree and writes only when it does
 * not. UnregisterFrameServer removes the class through the platform helper, then deletes the
 * application-name key under HKEY_CLASSES_ROOT.
 */
#include "frame/program/frame_registration.h"

#include "interfaces/vyk_frame.h"
#include "platform/registry/registry_key.h"

namespace {

const QString kAppName = QStringLiteral("VykFrame");

QString clsidKey()
{
    return QStringLiteral("CLSID\\") + CLSID_Frame.toString();
}

HRESULT fromWin32(LONG error)
{
    // ERROR_SUCCESS becomes S_OK; any other registry code is wrapped by HRESULT_FROM_WIN32, so
    // RETURN_IF_FAILED callers stop on it.
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

} // namespace

platform::ClassRegistration FrameClassRegistration()
{
    platform::ClassRegistration registration;
    registration.clsid = CLSID_Frame;
    registration.description = QStringLiteral("VYK Frame Class");
    registration.progId = QString::fromLatin1(FrameProgId);
    registration.versionIndependentProgId = QString::fromLatin1(FrameVersionIndependentProgId);
    return registration;
}

namespace {

HRESULT frameServerTree(const QString& programPath, platform::RegistrationTree& tree)
{
    RETURN_IF_FAILED(
        platform::localServerTree(FrameClassRegistration(), programPath, APPID_VykFrame, kAppName, tree));
    tree.setDefault(clsidKey() + QStringLiteral("\\TypeLib"), LIBID_VykFrame.toString());
    tree.setValue(QStringLiteral("AppID\\") + kAppName, QStringLiteral("AppID"), APPID_VykFrame.toString());
    return S_OK;
}

} // namespace

HRESULT RegisterFrameServer(const QString& programPath)
{
    platform::RegistrationTree tree;
    RETURN_IF_FAILED(frameServerTree(programPath, tree));
    // A re-registration starts from a clean class key, as the class script removes it whole.
    RETURN_IF_FAILED(UnregisterFrameServer());
    return tree.write();
}

HRESULT RepairFrameServer(const QString& programPath)
{
    platform::RegistrationTree tree;
    RETURN_IF_FAILED(frameServerTree(programPath, tree));
    // An intact registration is left untouched, so a start by hand normally writes nothing.
    if (tree.isRegistered()) return S_OK;
    RETURN_IF_FAILED(UnregisterFrameServer());
    return tree.write();
}

HRESULT UnregisterFrameServer()
{
    RETURN_IF_FAILED(platform::unregisterLocalServer(FrameClassRegistration(), APPID_VykFrame));
    const LONG error =
        platform::RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("AppID\\") + kAppName);
    // A missing AppID key counts as removed, so unregistering twice succeeds.
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}
