// The component library: self-registration into a temporary registry, creation by ProgID, decoding
// through IVykMpegDecoder, aggregation, and unregistration.
#include "decoder/tests/decoder_test_support.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_mpeg_decoder.h"
#include "interfaces/vyk_services.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/variant.h"
#include "testing/component_registry.h"
#include "testing/temp_registry.h"

using namespace decoder_test;

namespace {

const char* const kModulePath = VYK_MPEG_DECODER_PATH;

// Calls one of the library's registration entries, as regsvr does.
HRESULT callEntry(const char* name)
{
    // Each test goes through the library's own exported entry, found by name in the file at
    // kModulePath.
    return callLibraryEntry(QString::fromUtf8(kModulePath), name);
}

class MpegDecoderComponent : public TempRegistryTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Every test starts with the class registered; a failed registration stops the test before
        // anything is created.
        ASSERT_EQ(callEntry("DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        // Lets COM unload the library once no object of it is alive, before the apartment goes
        // away.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }
};

TEST_F(MpegDecoderComponent, IsCreatedByEitherProgIdAndDecodes)
{
    // The versioned and the version-independent ProgID both have to resolve to the one CLSID.
    for (const char* progId : {"VYK.MpegDecoder.1", "VYK.MpegDecoder"}) {
        CLSID clsid;
        ASSERT_EQ(CLSIDFromProgID(QString::fromLatin1(progId), &clsid), S_OK) << progId;
        EXPECT_EQ(clsid, CLSID_VYKXingMpegDecode);

        // Created on a thread of the multithreaded apartment, as the player's reading thread is: the
        // custom interface is given directly.
        ComPtr<IVykMpegDecoder> decoder;
        ASSERT_EQ(platform::createInstance(QString::fromLatin1(progId), decoder), S_OK) << progId;
        const std::vector<BYTE> stream = fixture("sweep_22k_stereo.mp3");
        // Decode takes a writable buffer, so a copy is handed over and the stream stays as it was
        // for the reference decode.
        std::vector<BYTE> copy = stream;
        VYKBUFFER out;
        DWORD read = 0;
        ASSERT_EQ(decoder->Decode({DWORD(copy.size()), copy.data()}, &out, &read), S_OK);
        // One call on a clean stream of whole frames reads every byte.
        EXPECT_EQ(read, stream.size());
        ASSERT_NE(out.pBuffer, nullptr);
        EXPECT_EQ(std::vector<BYTE>(out.pBuffer, out.pBuffer + out.dwSize), referenceDecode(stream));
        // The PCM buffer is task memory that the caller frees.
        CoTaskMemFree(out.pBuffer);
    }
}

TEST_F(MpegDecoderComponent, RegistersItsClassAndGoesAwayOnUnregistration)
{
    QString progId;
    EXPECT_EQ(ProgIDFromCLSID(CLSID_VYKXingMpegDecode, &progId), S_OK);
    // The CLSID maps back to the versioned ProgID, not to the version-independent one.
    EXPECT_EQ(progId, QStringLiteral("VYK.MpegDecoder.1"));

    // After unregistration neither the ProgID nor the CLSID leads to the class.
    EXPECT_EQ(callEntry("DllUnregisterServer"), S_OK);
    ComPtr<IVykMpegDecoder> decoder;
    EXPECT_TRUE(FAILED(platform::createInstance(QStringLiteral("VYK.MpegDecoder"), decoder)));
    EXPECT_EQ(CoCreateInstance(CLSID_VYKXingMpegDecode, nullptr, CLSCTX_ALL, IVykMpegDecoder::iid,
                               decoder.putVoid()),
              REGDB_E_CLASSNOTREG);
}

TEST_F(MpegDecoderComponent, ErrorTextsThroughIVYKError)
{
    ComPtr<IVykMpegDecoder> decoder;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.MpegDecoder"), decoder), S_OK);
    ComPtr<IVYKError> errors;
    ASSERT_EQ(decoder->QueryInterface(errors.put()), S_OK);
    struct Case {
        std::uint32_t code;
        const char* text;
        HRESULT result;
    };
    // Both of the decoder's codes here share one English text; a code outside the object's gives
    // an empty text and 16385 instead of S_OK, while the source name stays the same.
    const Case cases[] = {{0xE00FA007, "The audio you are attempting to play is corrupted.", S_OK},
                          {0xE00FA002, "The audio you are attempting to play is corrupted.", S_OK},
                          {0x80004005, "", 16385}};
    for (const Case& c : cases) {
        QString text, source;
        EXPECT_EQ(errors->ErrorDescription(HRESULT(c.code), &text), c.result) << std::hex << c.code;
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << std::hex << c.code;
        EXPECT_EQ(errors->ErrorSource(HRESULT(c.code), &source), c.result) << std::hex << c.code;
        EXPECT_EQ(source, QStringLiteral("VYK Xing Mpeg Decoder"));
    }
    // A missing text pointer is refused with E_POINTER.
    EXPECT_EQ(errors->ErrorDescription(HRESULT(0xE00FA007), nullptr), E_POINTER);
    QString file;
    ULONG context = 0;
    // Help files are not offered.
    EXPECT_EQ(errors->ErrorHelp(HRESULT(0xE00FA007), &file, &context), E_NOTIMPL);
    EXPECT_EQ(errors->ClearAllErrors(), S_OK);
}

// IVYKSystemInfo is dual: its IDispatch serves its own table while the object's IDispatch stays
// IVYKError's, and both give back the object's one IUnknown.
TEST_F(MpegDecoderComponent, SystemInfoGivesNameAndVersionThroughItsOwnDispatch)
{
    ComPtr<IVykMpegDecoder> decoder;
    ASSERT_EQ(platform::createInstance(QStringLiteral("VYK.MpegDecoder"), decoder), S_OK);
    ComPtr<IVYKSystemInfo> info;
    ASSERT_EQ(decoder->QueryInterface(info.put()), S_OK);

    // The version in the second line is the module's version record, 2.0.0.0.
    const QStringList expected = {QStringLiteral("VYK Xing Mpeg Decoder\t"),
                                  QStringLiteral("Version\t2.0.0.0")};
    auto lines = [](const Variant& value) {
        QStringList out;
        // Anything but an array of strings yields an empty list, so a wrong type shows up as a
        // mismatch with expected.
        if (value.vt() != (VT_ARRAY | VT_BSTR) || !value.parray()) return out;
        const platform::SafeArray& array = *value.parray();
        for (ULONG i = 0; i < array.count(); ++i)
            out << array.data<QString>()[i];
        return out;
    };
    Variant direct;
    ASSERT_EQ(info->get_SystemInfo(&direct), S_OK);
    EXPECT_EQ(lines(direct), expected);
    EXPECT_EQ(info->get_SystemInfo(nullptr), E_POINTER);

    // By name through the IVYKSystemInfo pointer.
    const QString name = QStringLiteral("SystemInfo");
    DISPID dispid = 0;
    // The name is resolved through IVYKSystemInfo's own table, and the property is then read by
    // that dispatch id.
    ASSERT_EQ(info->GetIDsOfNames(GUID_NULL, &name, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, DISPID_VYKSYSTEMINFO_SYSTEMINFO);
    Variant byName;
    ASSERT_EQ(platform::dispatchGetProperty(info.get(), dispid, &byName), S_OK);
    EXPECT_EQ(lines(byName), expected);

    // The object's IDispatch is still IVYKError's: it knows no "SystemInfo".
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(decoder->QueryInterface(dispatch.put()), S_OK);
    DISPID unknownId = 0;
    // Resolving one name from each table shows which one the object's IDispatch serves.
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &name, 1, 0, &unknownId), DISP_E_UNKNOWNNAME);
    const QString description = QStringLiteral("ErrorDescription");
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, &description, 1, 0, &unknownId), S_OK);

    ComPtr<IUnknown> fromDecoder, fromInfo;
    ASSERT_EQ(decoder->QueryInterface(fromDecoder.put()), S_OK);
    ASSERT_EQ(info->QueryInterface(fromInfo.put()), S_OK);
    // Every interface of one object gives the same IUnknown, and querying back from IVYKSystemInfo
    // returns the very decoder pointer.
    EXPECT_EQ(fromDecoder.get(), fromInfo.get());
    ComPtr<IVykMpegDecoder> back;
    ASSERT_EQ(info->QueryInterface(back.put()), S_OK);
    EXPECT_EQ(back.get(), decoder.get());
}

// A minimal outer object: the decoder aggregated into it answers IVykMpegDecoder through the inner
// unknown and delegates its IUnknown to the outer.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        // Only IUnknown is answered by the outer itself; every other interface is looked up in the
        // inner object.
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Release never deletes: the outer lives on the stack, and refs only counts so that the test
    // can check the balance.
    ULONG Release() override { return --refs; }

    // Starts at 1 for the stack's own hold on the object.
    ULONG refs = 1;
    // The inner object's own IUnknown, through which its interfaces are found.
    ComPtr<IUnknown> inner;
};

TEST_F(MpegDecoderComponent, CanBeAggregated)
{
    Outer outer;
    // An aggregated object may only be asked for IUnknown when it is created; the outer keeps that
    // pointer in inner.
    ASSERT_EQ(
        CoCreateInstance(CLSID_VYKXingMpegDecode, &outer, CLSCTX_ALL, IID_IUnknown, outer.inner.putVoid()),
        S_OK);
    IVykMpegDecoder* decoder = nullptr;
    // The decoder's interface is found through the inner unknown; its AddRef and Release then go
    // to the outer.
    ASSERT_EQ(outer.QueryInterface(IVykMpegDecoder::iid, reinterpret_cast<void**>(&decoder)), S_OK);
    ASSERT_NE(decoder, nullptr);
    BYTE three[3] = {0xFF, 0xFB, 0x90};
    VYKMPEG_HEAD head;
    std::int32_t bitRate = 0;
    DWORD ahead = 0, frameBytes = 0;
    // Three bytes are too few for a header, so this call shows that the interface answers without
    // decoding anything.
    EXPECT_EQ(decoder->CanDecode(3, three, &head, &bitRate, &ahead, &frameBytes), MPEGDEC_E_TOOSHORT);
    decoder->Release();
    // Dropping the inner unknown destroys the inner object; refs back at 1 shows that every
    // reference taken through the decoder's interface was given back to the outer.
    outer.inner = nullptr;
    EXPECT_EQ(outer.refs, 1u);
}

} // namespace
