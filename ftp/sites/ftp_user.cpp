/*
 * Gives the account object its getters, setters and bag persistence. Each getter copies its field
 * through readText, and each setter asserts the owning thread before replacing its field. Load
 * reads the three named values and keeps the current field for any value that is missing or not
 * text. For the password it also keeps the field when the text is no readable stored form, so a
 * partial bag changes only what it holds. Save writes the name, the enciphered password and the
 * account, in that order, and stops at the first failed write.
 */
#include "ftp/sites/ftp_user.h"

#include "ftp/sites/ftp_settings.h"
#include "ftp/sites/password_form.h"

namespace {

// A null out-pointer gives E_POINTER and nothing is copied; otherwise the field is copied out with
// S_OK.
HRESULT readText(QString* out, const QString& field)
{
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
}

// The value as text when the bag has it as text; nothing when it is missing or not text.
std::optional<QString> readString(IPropertyBag* bag, const char* name, IErrorLog* log)
{
    Variant value;
    // A failed read and a value of another type (a number under the same name, say) are treated
    // alike, so Load leaves the field untouched in both cases.
    if (FAILED(bag->Read(QString::fromLatin1(name), &value, log)) || value.vt() != VT_BSTR)
        return std::nullopt;
    return value.bstrVal();
}

HRESULT writeString(IPropertyBag* bag, const char* name, const QString& text)
{
    Variant value(text);
    return bag->Write(QString::fromLatin1(name), &value);
}

} // namespace

// Delegates with the account key read while the object is made, so the cipher keeps that key for
// the object's whole life.
CFTPUser::CFTPUser() : CFTPUser(ReadFtpAccountKey()) {}

CFTPUser::CFTPUser(const QByteArray& key) : m_cipher(key) {}

HRESULT CFTPUser::get_LogonName(QString* pVal)
{
    return readText(pVal, m_logonName);
}

HRESULT CFTPUser::put_LogonName(const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_logonName = newVal;
    return S_OK;
}

HRESULT CFTPUser::get_LogonPassword(QString* pVal)
{
    return readText(pVal, m_logonPassword);
}

HRESULT CFTPUser::put_LogonPassword(const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_logonPassword = newVal;
    return S_OK;
}

HRESULT CFTPUser::get_Account(QString* pVal)
{
    return readText(pVal, m_account);
}

HRESULT CFTPUser::put_Account(const QString& newVal)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    m_account = newVal;
    return S_OK;
}

HRESULT CFTPUser::GetClassID(CLSID* pClassID)
{
    // Reports GUID_NULL with S_OK rather than a class of its own.
    if (!pClassID) return E_POINTER;
    *pClassID = GUID_NULL;
    return S_OK;
}

HRESULT CFTPUser::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pPropBag) return E_INVALIDARG;
    if (auto name = readString(pPropBag, logonNameValue, pErrorLog)) m_logonName = *name;
    if (auto stored = readString(pPropBag, logonPasswordValue, pErrorLog)) {
        // When passwordFromStoredForm refuses the text (an escape form with bad digits), the
        // password already held stays.
        if (auto password = ftp::passwordFromStoredForm(m_cipher, *stored)) m_logonPassword = *password;
    }
    if (auto account = readString(pPropBag, accountValue, pErrorLog)) m_account = *account;
    return S_OK;
}

HRESULT CFTPUser::Save(IPropertyBag* pPropBag, BOOL, BOOL)
{
    VYK_ASSERT_ON_THREAD(m_owner);
    if (!pPropBag) return E_INVALIDARG;
    RETURN_IF_FAILED(writeString(pPropBag, logonNameValue, m_logonName));
    // The password is written only in its stored form. A failed name write returns before this
    // write and the account write.
    RETURN_IF_FAILED(
        writeString(pPropBag, logonPasswordValue, ftp::storedPasswordForm(m_cipher, m_logonPassword)));
    return writeString(pPropBag, accountValue, m_account);
}
