// COpenFromWeb: IPersistPropertyBag (settings and shortcuts), cloning through IClassFactory, and
// IVYKSystemInfo.
#include "sources/web/open_from_web.h"

#include "interfaces/vyk_bag.h"
#include "shared/credentials/credential_cipher.h"
#include "shared/registration/registry_names.h"
#include "shared/time/date_time_format.h"
#include "sources/core/clone_factory.h"
#include "sources/core/shortcut_values.h"
#include "sources/core/source_system_info.h"
#include "sources/web/open_from_web_internal.h"

#include <optional>

using namespace open_from_web;

namespace {

// A credential value: a file bag holding it writes the shortcut for its owner alone.
const QString kPasswordValue =
    QString::fromLatin1(RegNames::Password.data(), qsizetype(RegNames::Password.size()));

// The password kept enciphered beside a path (a shortcut's "Password", a logon handed over) given to a path
// without one of its own; false when there is none or it is no cipher text of whole blocks.
bool TakeKeptPassword(FtpPath& path, const QString& enciphered)
{
    if (path.hasPassword || enciphered.isEmpty()) return false;
    const std::optional<QString> password = CCredentialCipher().DecipherText(enciphered);
    if (!password) return false;
    path.password = *password;
    path.hasPassword = true;
    return true;
}

} // namespace

bool COpenFromWeb::activeFtp()
{
    VARIANT_BOOL disabled = VARIANT_TRUE;
    const HRESULT hr = downloader().CallFtpFull([&](IFTP* ftp) { return ftp->get_DisablePasv(&disabled); });
    return FAILED(hr) || disabled != VARIANT_FALSE;
}

HRESULT COpenFromWeb::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    return SaveShortcutAudio(*this, pPropBag, [&](const ShortcutWrite& write) {
        QString text;
        QString password;
        {
            Lock state(objectMutex());
            if (m_hasPath && m_path.hasPassword && !m_path.password.isEmpty()) password = m_path.password;
        }
        if (SUCCEEDED(get_Path(&text))) {
            // The path is shown without its password; the password goes enciphered beside it.
            if (SUCCEEDED(write(QStringLiteral("Path"), Variant(text))) && !password.isEmpty())
                write(kPasswordValue, Variant(CCredentialCipher().EncipherText(password)));
        }
    });
}

HRESULT COpenFromWeb::Load(IPropertyBag* pPropBag, IErrorLog*)
{
    return LoadSourceBag(
        pPropBag, *this, QStringLiteral("OpenFromWeb"), [&] { loadSettings(pPropBag); },
        [&] {
            if (auto v = ReadBagValue(pPropBag, QStringLiteral("Path"), Variant(QString())))
                loadPath(pPropBag, *v);
        });
}

void COpenFromWeb::loadSettings(IPropertyBag* bag)
{
    if (auto v = ReadBagValue(bag, QStringLiteral("Download Directory"), Variant(QString())))
        downloader().SetDownloadDirectory(v->bstrVal());
    if (auto v = ReadBagValue(bag, QStringLiteral("Byte Threshold"), Variant(std::int32_t(0))))
        downloader().SetByteThreshold(DWORD(std::max<LONG>(v->lVal(), 0)));
    if (auto v = ReadBagValue(bag, QStringLiteral("Audio Buffer Time"), Variant(std::int32_t(0))))
        reader().SetBufferTime(DWORD(std::max<LONG>(v->lVal(), 0)) * 1000);
    if (auto v = ReadBagValue(bag, QStringLiteral("Header Timeout"), Variant(std::int32_t(0))))
        downloader().SetHeaderTimeout(DWORD(std::max<LONG>(v->lVal(), 0)) * 1000);
    if (auto v = ReadBagValue(bag, QStringLiteral("Use Passive FTP"), Variant(false))) {
        const VARIANT_BOOL active = v->boolVal() ? VARIANT_FALSE : VARIANT_TRUE;
        downloader().CallFtpFull([&](IFTP* ftp) { return ftp->put_DisablePasv(active); });
    }
}

void COpenFromWeb::loadPath(IPropertyBag* bag, const Variant& value)
{
    FtpPath path;
    if (FAILED(ParseFtpPath(value.bstrVal(), FtpPathRules::AudioSource, path))) {
        put_Path(value.bstrVal()); // records and raises the refusal
        return;
    }
    // A password kept beside the path (a path of the original platform may carry its own).
    if (auto kept = ReadBagValue(bag, kPasswordValue, Variant(QString())))
        TakeKeptPassword(path, kept->bstrVal());
    Lock state(objectMutex());
    applyPath(path);
}

HRESULT COpenFromWeb::HandPathLogon(IVYKPathLogon* target)
{
    if (!target) return E_POINTER;
    QString password;
    {
        Lock state(objectMutex());
        if (!m_hasPath || !m_path.hasPassword || m_path.password.isEmpty()) return S_FALSE;
        password = m_path.password;
    }
    // Enciphered as a shortcut keeps it; the target is called without this object's locks.
    return target->TakePathLogon(CCredentialCipher().EncipherText(password));
}

HRESULT COpenFromWeb::TakePathLogon(const QString& enciphered)
{
    Lock state(objectMutex());
    if (!m_hasPath) return Error(E_UNEXPECTED);
    FtpPath path = m_path;
    path.directory = downloader().GetRemoteDirectory();
    if (!TakeKeptPassword(path, enciphered)) return S_FALSE;
    return applyPath(path);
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
        QStringList lines = SourceInfoHead(QStringLiteral("VYK Open-From-Web"),
                                           reinterpret_cast<const void*>(&InitOpenFromWebStrings));
        {
            Lock state(objectMutex());
            Lock listing(downloader().ListingMutex());
            if (m_core->IsAudioOpened()) {
                SHORT channels = 2;
                get_Channels(&channels);
                lines << QStringLiteral("Audio Loaded\t")
                      // The user has a line of its own; the port shows when it is not 21, as in Path.
                      << QStringLiteral("    FTP Path\t") +
                             FormatFtpPath({}, m_path.host, m_path.port, downloader().GetRemoteDirectory())
                      << QStringLiteral("    FTP User\t") + m_path.user
                      << QStringLiteral("    Location\t") + reader().GetLocation()
                      << QStringLiteral("    Date\t") + FormatDateTime(reader().GetDate().GetDate(), 2);
                AppendAudioLines(lines, reader(), 0, channels);
            }
        }
        lines << QStringLiteral("Download Directory\t") + downloader().GetDownloadDirectory()
              << QStringLiteral("Buffer Time\t%1 secs").arg(reader().GetBufferTime() / 1000)
              << QStringLiteral("Header Timeout\t%1 secs").arg(downloader().GetHeaderTimeout() / 1000)
              << QStringLiteral("Byte Threshold\t%1 bytes").arg(downloader().GetByteThreshold())
              << (activeFtp() ? QStringLiteral("FTP Connection\tActive")
                              : QStringLiteral("FTP Connection\tPassive"));
        return SystemInfoArray(lines, pVal);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
