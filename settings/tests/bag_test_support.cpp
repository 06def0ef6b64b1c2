#include "settings/tests/bag_test_support.h"

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/error_info.h"

namespace bag_testing {

RaisedError takeRaisedError()
{
    RaisedError raised;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        info->GetSource(&raised.source);
        info->GetDescription(&raised.description);
    }
    return raised;
}

void PropBagsTest::SetUp()
{
    ASSERT_TRUE(m_files.isValid());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(m_library.load(QStringLiteral(VYK_PROP_BAGS_LIBRARY)));
    ASSERT_EQ(m_library.call("DllRegisterServer"), S_OK);
}

void PropBagsTest::TearDown()
{
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    m_library.unload();
}

ComPtr<IVYKRegistryBag> PropBagsTest::registryBag()
{
    ComPtr<IVYKRegistryBag> bag;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.RegistryBag"), bag), S_OK);
    return bag;
}

ComPtr<IVYKFileBag> PropBagsTest::fileBag(const QString& file)
{
    ComPtr<IVYKFileBag> bag;
    EXPECT_EQ(platform::createInstance(QStringLiteral("VYK.FileBag"), bag), S_OK);
    if (bag && !file.isEmpty()) {
        EXPECT_TRUE(SUCCEEDED(bag->put_File(file)));
    }
    return bag;
}

ComPtr<IPropertyBag> PropBagsTest::propertiesOf(IUnknown* bag)
{
    ComPtr<IPropertyBag> properties;
    EXPECT_EQ(bag->QueryInterface(IPropertyBag::iid, properties.putVoid()), S_OK);
    return properties;
}

} // namespace bag_testing
