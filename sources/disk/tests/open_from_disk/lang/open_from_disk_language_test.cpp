// The disk audio object's library with a language library beside the program: one whose build text matches
// the program's (in other letter case) gives the object's failure texts; one of another build is not loaded.
// Built twice, each program in a folder of its own with its library (VYK_LANGUAGE_FITS says which).
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "shared/errors/version_resource.h"
#include "testing/temp_registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

VYK_VERSION_RESOURCE(2, 0, 0, 0, "SpecialBuild\0VYK Velm disk language test\0FileDescription\0Disk tests\0")

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
constexpr CLSID kOpenFromDisk = makeGuid("A69E70E0-8501-11D3-A454-00104B116793");

bool isLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// The description of the failure of switching monitoring on without a monitor (the test's registry has
// none), while the library is loaded; whether the language library was loaded with it.
QString monitoringFailureText(bool* languageLoaded)
{
    QString text;
    void* module = dlopen(VYK_OPEN_FROM_DISK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (!module) return text;
    *languageLoaded = isLoaded(VYK_DISK_LANGUAGE_PATH);
    {
        auto entry = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(entry(kOpenFromDisk, IID_IClassFactory, factory.putVoid()), S_OK);
        ComPtr<IVYKAudioInfo> audio;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVYKAudioInfo, audio.putVoid()), S_OK);
        const HRESULT hr = audio->put_Monitoring(1);
        EXPECT_EQ(hr, HRESULT(0xE015A001));
        ComPtr<IVYKError> errors;
        EXPECT_EQ(audio->QueryInterface(IVYKError::iid, errors.putVoid()), S_OK);
        EXPECT_EQ(errors->ErrorDescription(hr, &text), S_OK);
    }
    dlclose(module);
    // The module leaves the process, and its language library with it.
    EXPECT_FALSE(isLoaded(VYK_OPEN_FROM_DISK_LIBRARY));
    EXPECT_FALSE(isLoaded(VYK_DISK_LANGUAGE_PATH));
    return text;
}

class OpenFromDiskLanguage : public TempRegistryTest {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

#if VYK_LANGUAGE_FITS
TEST_F(OpenFromDiskLanguage, TakesItsTextsFromAFittingLibrary)
{
    bool loaded = false;
    EXPECT_EQ(monitoringFailureText(&loaded),
              QString::fromUtf8("Die Verzeichnisüberwachung kann nicht eingeschaltet werden."));
    EXPECT_TRUE(loaded);
}
#else
TEST_F(OpenFromDiskLanguage, IgnoresALibraryOfAnotherBuild)
{
    bool loaded = true;
    EXPECT_EQ(monitoringFailureText(&loaded), QStringLiteral("Directory monitoring cannot be enabled."));
    EXPECT_FALSE(loaded);
}
#endif

} // namespace
