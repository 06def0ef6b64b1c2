/*
 * Registers the frame as a local COM server in HKEY_CLASSES_ROOT and removes that registration.
 * RegisterFrameServer first unregisters, then lets the platform helper write the class from
 * FrameClassRegistration, then adds a TypeLib key under the class key and the program's AppID key
 * naming APPID_VykFrame. UnregisterFrameServer reverses the platform part and deletes the AppID
 * tree. Win32 results are turned into HRESULTs by fromWin32, and the first failure ends each
 * sequence.
 */
#include "frame/frame_registration.h"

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

HRESULT RegisterFrameServer(const QString& programPath)
{
    // A re-registration starts from a clean class key, as the class script removes it whole.
    RETURN_IF_FAILED(UnregisterFrameServer());
    RETURN_IF_FAILED(
        platform::registerLocalServer(FrameClassRegistration(), programPath, APPID_VykFrame, kAppName));
    using platform::RegistryKey;
    using platform::RegistryValue;
    RegistryKey typeLib;
    // The TypeLib key's default value holds the library id.
    RETURN_IF_FAILED(fromWin32(typeLib.create(HKEY_CLASSES_ROOT, clsidKey() + QStringLiteral("\\TypeLib"))));
    RETURN_IF_FAILED(
        fromWin32(typeLib.setValue(QString(), RegistryValue::fromString(LIBID_VykFrame.toString()))));
    RegistryKey program;
    RETURN_IF_FAILED(fromWin32(program.create(HKEY_CLASSES_ROOT, QStringLiteral("AppID\\") + kAppName)));
    return fromWin32(
        program.setValue(QStringLiteral("AppID"), RegistryValue::fromString(APPID_VykFrame.toString())));
}

HRESULT UnregisterFrameServer()
{
    RETURN_IF_FAILED(platform::unregisterLocalServer(FrameClassRegistration(), APPID_VykFrame));
    const LONG error =
        platform::RegistryKey(HKEY_CLASSES_ROOT).deleteTree(QStringLiteral("AppID\\") + kAppName);
    // An AppID key that is already gone counts as removed, so unregistering before any
    // registration is not a failure.
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}
