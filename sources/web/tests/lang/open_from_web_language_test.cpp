// The web audio object's library with a language library beside the program: one whose build text matches
// the program's (in other letter case) gives the text of a server that refuses the connection, in the error
// record and the status message; one of another build is not loaded. Built twice, each program in a folder of
// its own with its library (VYK_LANGUAGE_FITS says which).
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_error.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "shared/errors/version_resource.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

VYK_VERSION_RESOURCE(2, 0, 0, 0, "SpecialBuild\0VYK Velm web language test\0FileDescription\0Web tests\0")

namespace {

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
constexpr CLSID kOpenFromWeb = makeGuid("814E9AF9-EBBB-11D2-A424-00104B116793");
constexpr HRESULT kConnectionRefused = HRESULT(0xE016274Du);

bool isLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// A loopback port that nothing listens on: bound, named and let go.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// The description of the failure to read from a server that refuses the connection, while the library is
// loaded; whether the language library was loaded with it.
QString refusedServerText(bool* languageLoaded)
{
    QString text;
    const int port = closedPort();
    EXPECT_NE(port, 0);
    void* module = dlopen(VYK_OPEN_FROM_WEB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (!module) return text;
    *languageLoaded = isLoaded(VYK_WEB_LANGUAGE_PATH);
    {
        auto entry = reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject"));
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(entry(kOpenFromWeb, IID_IClassFactory, factory.putVoid()), S_OK);
        ComPtr<IVYKAudioInfo> audio;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVYKAudioInfo, audio.putVoid()), S_OK);
        if (audio) {
            EXPECT_EQ(audio->put_Path(QStringLiteral("ftp://127.0.0.1:%1/rec").arg(port)), S_OK);
            EXPECT_EQ(audio->put_Location(QStringLiteral("North Wing")), S_OK);
            EXPECT_EQ(audio->put_Date(46369.0), S_OK);
            ComPtr<IVYKProvideAudio> provide;
            EXPECT_EQ(audio->QueryInterface(IVYKProvideAudio::iid, provide.putVoid()), S_OK);
            VYKAUDIODATA data{};
            WAVEFORMATEX* format = nullptr;
            LONG position = 0;
            EXPECT_EQ(provide->ReadAudio(&data, &format, &position), kConnectionRefused);
            ComPtr<IVYKError> errors;
            EXPECT_EQ(audio->QueryInterface(IVYKError::iid, errors.putVoid()), S_OK);
            EXPECT_EQ(errors->ErrorDescription(kConnectionRefused, &text), S_OK);
            // The library's text, then the server it could not reach.
            const QString server = QStringLiteral("  (127.0.0.1:%1)").arg(port);
            EXPECT_TRUE(text.endsWith(server)) << text.toStdString();
            if (text.endsWith(server)) text.chop(server.size());
        }
    }
    dlclose(module);
    // The module leaves the process, and its language library with it.
    EXPECT_FALSE(isLoaded(VYK_OPEN_FROM_WEB_LIBRARY));
    EXPECT_FALSE(isLoaded(VYK_WEB_LANGUAGE_PATH));
    return text;
}

class OpenFromWebLanguage : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // The object makes its FTP object by its ProgID.
        ASSERT_TRUE(m_ftp.load(QStringLiteral(VYK_FTP_LIBRARY)));
        ASSERT_EQ(m_ftp.call("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        CoFreeUnusedLibraries();
        m_ftp.unload();
        CoUninitialize();
    }

private:
    LoadedComponentLibrary m_ftp;
};

#if VYK_LANGUAGE_FITS
TEST_F(OpenFromWebLanguage, TakesItsTextsFromAFittingLibrary)
{
    bool loaded = false;
    EXPECT_EQ(refusedServerText(&loaded), QStringLiteral("Der Server mit dem Audio ist nicht erreichbar."));
    EXPECT_TRUE(loaded);
}
#else
TEST_F(OpenFromWebLanguage, IgnoresALibraryOfAnotherBuild)
{
    bool loaded = true;
    EXPECT_EQ(
        refusedServerText(&loaded),
        QStringLiteral("The server that has the audio to be loaded cannot be contacted.  Please check the "
                       "network settings and try again."));
    EXPECT_FALSE(loaded);
}
#endif

} // namespace
