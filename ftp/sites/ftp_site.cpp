#include "ftp/sites/ftp_site.h"

#include "ftp/sites/ftp_settings.h"

namespace {

std::optional<QString> readSiteString(IPropertyBag* bag, const char* name, IErrorLog* log)
{
    Variant value;
    if (FAILED(bag->Read(QString::fromLatin1(name), &value, log)) || value.vt() != VT_BSTR)
        return std::nullopt;
    return value.bstrVal();
}

HRESULT writeSiteString(IPropertyBag* bag, const char* name, const QString& text)
{
    Variant value(text);
    return bag->Write(QString::fromLatin1(name), &value);
}

} // namespace

HRESULT CFTPSite::finalConstruct()
{
    return CFTPUser::create(m_user);
}

HRESULT CFTPSite::get_Host(QString* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_host;
    return S_OK;
}

// "host", "user@host", "user:password@host": the last '@' ends the user part, the first ':' in it starts the
// password. Without a user part the logon is anonymous with the configured password; a user part "anonymous"
// (any case) without a password keeps that password too, another user gets an empty one.
HRESULT CFTPSite::put_Host(const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (newVal.isEmpty()) return E_INVALIDARG;
    QString user = QStringLiteral("anonymous");
    QString password = ReadAnonymousPassword();
    QString host = newVal;
    const qsizetype at = newVal.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        user = newVal.left(at);
        host = newVal.mid(at + 1);
        if (user.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) != 0) password.clear();
        const qsizetype colon = user.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            password = user.mid(colon + 1);
            user.truncate(colon);
        }
    }
    m_host = host;
    RETURN_IF_FAILED(put_LogonName(user));
    return put_LogonPassword(password);
}

HRESULT CFTPSite::get_Directory(QString* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = m_directory;
    return S_OK;
}

HRESULT CFTPSite::put_Directory(const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_directory = newVal;
    return S_OK;
}

HRESULT CFTPSite::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = GUID_NULL;
    return S_OK;
}

HRESULT CFTPSite::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pPropBag) return E_INVALIDARG;
    // The host first: the logon it implies gives way to stored logon values.
    if (auto host = readSiteString(pPropBag, hostValue, pErrorLog)) put_Host(*host);
    if (auto directory = readSiteString(pPropBag, directoryValue, pErrorLog)) m_directory = *directory;
    return m_user->Load(pPropBag, pErrorLog);
}

HRESULT CFTPSite::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pPropBag) return E_INVALIDARG;
    RETURN_IF_FAILED(writeSiteString(pPropBag, hostValue, m_host));
    RETURN_IF_FAILED(writeSiteString(pPropBag, directoryValue, m_directory));
    return m_user->Save(pPropBag, fClearDirty, fSaveAllProperties);
}
