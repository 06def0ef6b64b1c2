// The library's registration: regsvr's entries write the frame's class and ProgIDs, and the frame created by
// ProgID answers its interfaces.
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_services.h"
#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

namespace {

const QString dialogsLibrary = QStringLiteral(VYK_DIALOGS_LIBRARY);

TEST(DialogsModule, RegistersThePropertyFrameByItsProgIds)
{
    TempRegistry registry;
    ASSERT_EQ(callLibraryEntry(dialogsLibrary, "DllRegisterServer"), S_OK);
    for (const char* progId : {"VYK.PropertyFrame", "VYK.PropertyFrame.1"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_PropertyFrame) << progId;
    }
    platform::RegistryKey server;
    ASSERT_EQ(server.open(HKEY_CLASSES_ROOT,
                          QStringLiteral("CLSID\\%1\\InprocServer32").arg(CLSID_PropertyFrame.toString())),
              ERROR_SUCCESS);
    EXPECT_EQ(server.stringValue(QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));

    EXPECT_EQ(callLibraryEntry(dialogsLibrary, "DllUnregisterServer"), S_OK);
    CLSID gone{};
    EXPECT_NE(CLSIDFromProgID(QStringLiteral("VYK.PropertyFrame"), &gone), S_OK);
}

TEST(DialogsModule, TheFrameMadeByProgIdAnswersItsInterfaces)
{
    TempRegistry registry;
    LoadedComponentLibrary library;
    ASSERT_TRUE(library.load(dialogsLibrary));
    ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
    ComPtr<IVYKDialog> dialog;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), dialog), S_OK);
    for (const IID& iid : {IID_IVYKPropertyFrame, IID_IVYKSystemInfo, IPersistPropertyBag::iid, IPersist::iid,
                           IID_IDispatch}) {
        ComPtr<IUnknown> answered;
        EXPECT_EQ(dialog->QueryInterface(iid, answered.putVoid()), S_OK) << iid.toString().toStdString();
    }
    LONG code = 0;
    EXPECT_EQ(dialog->get_ReturnCode(&code), S_OK);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(library.call("DllCanUnloadNow"), S_FALSE);
    dialog.reset();
    EXPECT_EQ(library.call("DllCanUnloadNow"), S_OK);
}

// An object that holds an aggregated frame and answers for it.
class Outer final : public platform::ComObject<Outer, IPersist> {
public:
    HRESULT GetClassID(CLSID* clsid) override { return *clsid = CLSID{}, S_OK; }
    HRESULT queryExtra(REFIID riid, void** ppv)
    {
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    void finalRelease() { inner.reset(); }
    ComPtr<IUnknown> inner;
};

TEST(DialogsModule, TheFrameCanBeAggregated)
{
    TempRegistry registry;
    LoadedComponentLibrary library;
    ASSERT_TRUE(library.load(dialogsLibrary));
    ASSERT_EQ(library.call("DllRegisterServer"), S_OK);
    ComPtr<Outer> outer;
    ASSERT_EQ(Outer::create(outer), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_PropertyFrame, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               outer->inner.putVoid()),
              S_OK);
    ComPtr<IVYKDialog> dialog;
    ASSERT_EQ(outer->QueryInterface(IVYKDialog::iid, dialog.putVoid()), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(dialog->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    EXPECT_EQ(identity.get(), static_cast<IUnknown*>(outer.get()));
}

} // namespace
