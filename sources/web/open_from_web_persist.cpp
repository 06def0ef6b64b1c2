// COpenFromWeb: IPersistPropertyBag (settings and shortcuts), cloning through IClassFactory, and
// IVYKSystemInfo.
#include "sources/web/open_from_web.h"

#include "interfaces/vyk_bag.h"
#include "platform/com/safe_array.h"
#include "shared/credentials/credential_cipher.h"
#include "shared/errors/version_info.h"
#include "shared/registration/registry_names.h"
#include "shared/time/date_time_format.h"
#include "sources/core/clone_factory.h"
#include "sources/core/shortcut_values.h"
#include "sources/web/open_from_web_internal.h"

#include <optional>

using namespace open_from_web;

namespace {

// A credential value: a file bag holding it writes the shortcut for its owner alone.
const QString kPasswordValue =
    QString::fromLatin1(RegNames::Password.data(), qsizetype(RegNames::Password.size()));

} // namespace

HRESULT COpenFromWeb::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT COpenFromWeb::InitNew()
{
    return S_OK;
}

bool COpenFromWeb::activeFtp()
{
    VARIANT_BOOL disabled = VARIANT_TRUE;
    const HRESULT hr = downloader().CallFtpFull([&](IFTP* ftp) { return ftp->get_DisablePasv(&disabled); });
    return FAILED(hr) || disabled != VARIANT_FALSE;
}

HRESULT COpenFromWeb::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    if (!pPropBag) return E_INVALIDARG;
    ULONG flags = VYK_SHORTCUT;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(pPropBag->QueryInterface(IVYKBag::iid, vykBag.putVoid()))) {
        vykBag->get_Flags(&flags);
        vykBag->put_SubSection(QStringLiteral("Audio"));
    }
    HRESULT hr = S_OK;
    if (flags & VYK_SHORTCUT) {
        // A Write that fails ends the writing, its record taken over from the bag.
        auto write = [&](const QString& name, Variant value) {
            hr = pPropBag->Write(name, &value);
            if (FAILED(hr)) hr = ImportError(hr, pPropBag);
        };
        QString text;
        QString password;
        {
            Lock state(objectMutex());
            if (m_hasPath && m_path.hasPassword && !m_path.password.isEmpty()) password = m_path.password;
        }
        if (SUCCEEDED(get_Path(&text))) {
            // The path is shown without its password; the password goes enciphered beside it.
            write(QStringLiteral("Path"), Variant(text));
            if (SUCCEEDED(hr) && !password.isEmpty())
                write(kPasswordValue, Variant(CCredentialCipher().EncipherText(password)));
        }
        SaveDescriptionAfterPath(*this, hr, write);
    }
    if (vykBag) vykBag->put_SubSection(QString());
    return hr;
}

HRESULT COpenFromWeb::Load(IPropertyBag* pPropBag, IErrorLog*)
{
    if (!pPropBag) return E_INVALIDARG;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(pPropBag->QueryInterface(IVYKBag::iid, vykBag.putVoid())))
        vykBag->put_SubSection(QStringLiteral("OpenFromWeb"));
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Download Directory"), Variant(QString())))
        downloader().SetDownloadDirectory(v->bstrVal());
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Byte Threshold"), Variant(std::int32_t(0))))
        downloader().SetByteThreshold(DWORD(std::max<LONG>(v->lVal(), 0)));
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Audio Buffer Time"), Variant(std::int32_t(0))))
        reader().SetBufferTime(DWORD(std::max<LONG>(v->lVal(), 0)) * 1000);
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Header Timeout"), Variant(std::int32_t(0))))
        downloader().SetHeaderTimeout(DWORD(std::max<LONG>(v->lVal(), 0)) * 1000);
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Use Passive FTP"), Variant(false))) {
        const VARIANT_BOOL active = v->boolVal() ? VARIANT_FALSE : VARIANT_TRUE;
        downloader().CallFtpFull([&](IFTP* ftp) { return ftp->put_DisablePasv(active); });
    }
    if (vykBag) vykBag->put_SubSection(QStringLiteral("Audio"));
    if (auto v = ReadBagValue(pPropBag, QStringLiteral("Path"), Variant(QString()))) {
        FtpPath path;
        if (FAILED(ParseFtpPath(v->bstrVal(), FtpPathRules::AudioSource, path))) {
            put_Path(v->bstrVal()); // records and raises the refusal
        } else {
            // A password kept beside the path (a path of the original platform may carry its own).
            auto kept = ReadBagValue(pPropBag, kPasswordValue, Variant(QString()));
            const std::optional<QString> password =
                kept && !path.hasPassword ? CCredentialCipher().DecipherText(kept->bstrVal()) : std::nullopt;
            if (password) {
                path.password = *password;
                path.hasPassword = true;
                path.logon = path.user + u':' + *password;
                path.hasLogon = true;
            }
            Lock state(objectMutex());
            applyPath(path);
        }
    }
    LoadDescriptionAfterPath(pPropBag, *this);
    if (vykBag) vykBag->put_SubSection(QString());
    return S_OK;
}

HRESULT COpenFromWeb::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject)
{
    return CreateClone(
        *this, pUnkOuter != nullptr, riid, ppvObject,
        [&](IUnknown** inner) -> HRESULT {
            if (riid != IID_IUnknown) return E_INVALIDARG;
            return CreateAggregated(pUnkOuter, m_factory, inner);
        },
        [&](ComPtr<COpenFromWeb>& clone) { return COpenFromWeb::create(clone, m_factory); });
}

HRESULT COpenFromWeb::LockServer(BOOL)
{
    return E_FAIL;
}

HRESULT COpenFromWeb::CopyFrom(COpenFromWeb& source)
{
    Lock sourceState(source.objectMutex());
    // Settings; the clones share the download folder (it goes with the last of them).
    downloader().ShareDownloadFolder(source.downloader());
    downloader().CopyListedNames(source.downloader());
    downloader().SetHeaderTimeout(source.downloader().GetHeaderTimeout());
    downloader().SetByteThreshold(source.downloader().GetByteThreshold());
    reader().SetBufferTime(source.reader().GetBufferTime());
    reader().SetBlockTime(source.reader().GetBlockTime());
    reader().SetDecodeMode(source.reader().GetDecodeMode());
    const VARIANT_BOOL active = source.activeFtp() ? VARIANT_TRUE : VARIANT_FALSE;
    downloader().CallFtpFull([&](IFTP* ftp) { return ftp->put_DisablePasv(active); });
    HRESULT hr = S_OK;
    if (source.m_hasPath) {
        // The logon as the source has it (get Path holds no password).
        FtpPath path = source.m_path;
        path.directory = source.downloader().GetRemoteDirectory();
        Lock state(objectMutex());
        hr = applyPath(path);
    }
    QString text;
    DATE date = 0;
    if (SUCCEEDED(hr) && SUCCEEDED(source.get_Location(&text))) hr = put_Location(text);
    if (SUCCEEDED(hr) && SUCCEEDED(source.get_Date(&date))) hr = put_Date(date);
    if (FAILED(hr) || !source.m_core->IsAudioOpened()) return hr;
    // Without every file the copy lists the folder itself.
    if (!m_core->AdoptOpenedFiles(*source.m_core)) RETURN_IF_FAILED(OpenAudio());
    return m_source->CopyRange(*source.m_source);
}

HRESULT COpenFromWeb::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    try {
        // The record of this library, not of the program that loaded it.
        CVersionInfo version(reinterpret_cast<const void*>(&InitOpenFromWebStrings));
        QStringList lines{QStringLiteral("VYK Open-From-Web\t"),
                          QStringLiteral("Version\t") +
                              version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"))};
        {
            Lock state(objectMutex());
            Lock listing(downloader().ListingMutex());
            if (m_core->IsAudioOpened()) {
                const LONG length = reader().GetTotalLength();
                const DATE rangeStart = reader().GetRangeStartTime();
                const DATE rangeEnd = reader().GetRangeEndTime();
                SHORT channels = 2;
                get_Channels(&channels);
                lines << QStringLiteral("Audio Loaded\t")
                      // The user has a line of its own; the port shows when it is not 21, as in Path.
                      << QStringLiteral("    FTP Path\t") +
                             FormatFtpPath({}, m_path.host, m_path.port, downloader().GetRemoteDirectory())
                      << QStringLiteral("    FTP User\t") + m_path.user
                      << QStringLiteral("    Location\t") + reader().GetLocation()
                      << QStringLiteral("    Date\t") + FormatDateTime(reader().GetDate().GetDate(), 2)
                      << QStringLiteral("    Size\t%1 MB")
                             .arg(double(reader().GetByteSize(0, -1)) / 1048576.0, 0, 'f', 1)
                      << QStringLiteral("    Audio Length\t") + CVykFileTimeSpan(length / 1000, length % 1000)
                                                                    .FormatString(QStringLiteral("%H:%M:%S"))
                      << QStringLiteral("    Audio\t%1 -> %2")
                             .arg(FormatDateTime(reader().GetDate().GetDate(), 0),
                                  FormatDateTime(reader().GetEndTime(), 0))
                      << QStringLiteral("    Range\t%1 -> %2")
                             .arg(FormatDateTime(rangeStart, 0), FormatDateTime(rangeEnd, 0))
                      << QStringLiteral("    Format\t") + reader().DescribeRangeStartFormat()
                      << QStringLiteral("    Channels\t%1").arg(channels);
            }
        }
        lines << QStringLiteral("Download Directory\t") + downloader().GetDownloadDirectory()
              << QStringLiteral("Buffer Time\t%1 secs").arg(reader().GetBufferTime() / 1000)
              << QStringLiteral("Header Timeout\t%1 secs").arg(downloader().GetHeaderTimeout() / 1000)
              << QStringLiteral("Byte Threshold\t%1 bytes").arg(downloader().GetByteThreshold())
              << (activeFtp() ? QStringLiteral("FTP Connection\tActive")
                              : QStringLiteral("FTP Connection\tPassive"));
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
        if (!array->isValid()) return E_OUTOFMEMORY;
        QString* text = array->data<QString>();
        for (int i = 0; i < lines.size(); ++i)
            text[i] = lines[i];
        *pVal = Variant(std::move(array));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
