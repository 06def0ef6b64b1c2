// The decoder library with a language library beside the program whose build text matches (in other letter
// case): the library's texts replace the module's own while the module is loaded, and it goes with the
// module.
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_mpeg_decoder.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "shared/errors/version_resource.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "SpecialBuild\0VYK Velm decoder language test\0FileDescription\0Decoder tests\0")

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);

// Whether the process has the library loaded; the look-up's own reference is given back.
bool isLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

TEST(MpegDecoderLanguage, LoadedLibraryReplacesTextsUntilTheModuleGoes)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    void* module = dlopen(VYK_MPEG_DECODER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // Loaded at module start, beside this program.
    EXPECT_TRUE(isLoaded(VYK_DECODER_LANGUAGE_PATH));
    {
        auto entry = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
        ASSERT_NE(entry, nullptr);
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(entry(CLSID_VYKXingMpegDecode, IID_IClassFactory, factory.putVoid()), S_OK);
        ComPtr<IVYKError> errors;
        ASSERT_EQ(factory->CreateInstance(nullptr, IVYKError::iid, errors.putVoid()), S_OK);

        struct Case {
            std::uint32_t code;
            const char* description; // the library's where it has the string, else none
        };
        const Case cases[] = {{0xE00FA007, "Die Audiodaten sind beschädigt."}, {0xE00FA002, ""}};
        for (const Case& c : cases) {
            QString text, source;
            EXPECT_EQ(errors->ErrorDescription(HRESULT(c.code), &text), S_OK);
            EXPECT_EQ(text, QString::fromUtf8(c.description)) << std::hex << c.code;
            EXPECT_EQ(errors->ErrorSource(HRESULT(c.code), &source), S_OK);
            EXPECT_EQ(source, QStringLiteral("VYK Xing Mpeg Dekodierer"));
        }
    }
    // Unloaded with the module.
    dlclose(module);
    EXPECT_FALSE(isLoaded(VYK_DECODER_LANGUAGE_PATH));
    CoUninitialize();
}

} // namespace
