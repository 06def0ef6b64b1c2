#include "settings/file_bag.h"

#include "platform/base/win_error.h"
#include "platform/registry/ini_file.h"
#include "settings/bag_conversion.h"
#include "settings/prop_bags_strings.h"
#include "shared/credentials/credential_text.h"

#include <QFileInfo>

namespace {
// "The directory or file cannot be created."
constexpr LONG ERROR_CANNOT_MAKE = 82;

// Read failures of a file that no settings or shortcut file gives: a pipe or a device, or a huge file.
bool IsHostileFileError(LONG error)
{
    return error == ERROR_BAD_FILE_TYPE || error == ERROR_FILE_TOO_LARGE;
}
} // namespace

CFileBag::CFileBag()
{
    InitPropBagsStrings();
}

QString CFileBag::SectionName(const QString& section, const QString& subSection)
{
    const QString s = section.trimmed();
    const QString sub = subSection.trimmed();
    if (s.isEmpty() && sub.isEmpty()) return PropBagsString(IDS_PROPBAGS_DEFAULT_INI);
    if (s.isEmpty()) return sub;
    if (sub.isEmpty()) return s;
    return s + QStringLiteral(" - ") + sub;
}

HRESULT CFileBag::put_Section(const QString& newVal)
{
    m_place.SetSection(QString(newVal).replace(QLatin1Char('\\'), QStringLiteral(" - ")));
    return S_OK;
}

HRESULT CFileBag::DeleteSection()
{
    return E_NOTIMPL;
}

HRESULT CFileBag::IsKeyEmpty(LONG*)
{
    return E_NOTIMPL;
}

HRESULT CFileBag::get_File(QString* pVal)
{
    if (!pVal) return Error(E_POINTER);
    *pVal = m_file;
    return S_OK;
}

HRESULT CFileBag::put_File(const QString& newVal)
{
    const QFileInfo info(newVal);
    if (!newVal.isEmpty() && info.isDir()) {
        m_file.clear();
        return Error(HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE));
    }
    m_file = newVal;
    m_place.Clear();
    m_snapshotRead = false;
    if (!info.exists()) return S_FALSE;
    // A hostile file (a pipe, a device, a huge file) is refused at once; other read failures show in Read.
    const LONG error = CurrentSnapshot();
    if (IsHostileFileError(error)) {
        m_file.clear();
        return Error(HRESULT_FROM_WIN32(error), PropBagsReadFailure(error));
    }
    return S_OK;
}

LONG CFileBag::CurrentSnapshot()
{
    if (m_snapshotRead && m_snapshot.isCurrentFor(m_file)) return ERROR_SUCCESS;
    m_snapshotRead = false;
    const LONG error = m_snapshot.read(m_file);
    m_snapshotRead = error == ERROR_SUCCESS;
    return error;
}

HRESULT CFileBag::ReadFailure(HRESULT code, UINT messageId, const QString& name, IErrorLog* log)
{
    Error(code, messageId);
    return LogReadFailure(code, name, log);
}

HRESULT CFileBag::ReadFailure(HRESULT code, const QString& message, const QString& name, IErrorLog* log)
{
    Error(code, message);
    return LogReadFailure(code, name, log);
}

HRESULT CFileBag::LogReadFailure(HRESULT code, const QString& name, IErrorLog* log)
{
    if (log) {
        EXCEPINFO info;
        info.scode = code;
        info.bstrSource = ErrorMap().DefaultSource();
        ErrorDescription(code, &info.bstrDescription);
        ULONG context = 0;
        ErrorHelp(code, &info.bstrHelpFile, &context);
        info.dwHelpContext = context;
        log->AddError(name, &info);
    }
    return code;
}

HRESULT CFileBag::Read(const QString& pszPropName, Variant* pVar, IErrorLog* pErrorLog)
{
    VARTYPE asked = VT_EMPTY;
    RETURN_IF_FAILED(RecordedBy(*this, CBagSection::BeginRead(pszPropName, pVar, &asked)));
    // A file that cannot be read gives no values, as a missing one; a hostile one is refused.
    if (const LONG error = CurrentSnapshot(); IsHostileFileError(error))
        return ReadFailure(HRESULT_FROM_WIN32(error), PropBagsReadFailure(error), pszPropName, pErrorLog);
    const QString text = m_snapshot.value(SectionName(m_place.Section(), m_place.SubSection()), pszPropName)
                             .value_or(QString());
    if (text.isEmpty()) return ReadFailure(E_INVALIDARG, IDS_PROPBAGS_NOT_FOUND, pszPropName, pErrorLog);
    Variant value(text);
    if (asked != VT_BSTR && FAILED(ConvertStoredValue(value, asked)))
        return ReadFailure(E_FAIL, IDS_PROPBAGS_COERCE, pszPropName, pErrorLog);
    *pVar = std::move(value);
    return S_OK;
}

HRESULT CFileBag::Write(const QString& pszPropName, Variant* pVar)
{
    if (pszPropName.isNull() || !pVar) return Error(E_POINTER);
    // A file that holds a credential (a shortcut's password, stored accounts) is its owner's alone.
    platform::IniFile ini(m_file, HoldsCredential);
    const QString section = SectionName(m_place.Section(), m_place.SubSection());

    QString text;
    if (pVar->vt() == VT_DATE) {
        // The caller's value takes the stored form (a day number), as callers expect; the text has one form
        // for every locale.
        if (FAILED(pVar->changeType(VT_R8))) return Error(E_FAIL, IDS_PROPBAGS_VARIANT_TYPE);
        text = PortableNumberText(pVar->dblVal());
    } else if (pVar->vt() != VT_EMPTY) {
        Variant copy = *pVar;
        if (FAILED(copy.changeType(VT_BSTR))) return Error(E_FAIL, IDS_PROPBAGS_VARIANT_TYPE);
        text = copy.bstrVal();
    }

    if (text.isEmpty()) {
        // VT_EMPTY or an empty text removes the key; a file without the key is left untouched.
        const HRESULT result =
            pVar->vt() == VT_EMPTY && ini.value(section, pszPropName).isEmpty() ? S_FALSE : S_OK;
        if (!ini.contains(section, pszPropName)) return result;
        const LONG error = ini.deleteKey(section, pszPropName);
        if (error != ERROR_SUCCESS)
            return Error(E_FAIL, PropBagsSystemMessage(IDS_PROPBAGS_WRITE_FILE, error));
        return result;
    }
    const LONG error = ini.write(section, pszPropName, text);
    if (error != ERROR_SUCCESS) return Error(E_FAIL, PropBagsSystemMessage(IDS_PROPBAGS_WRITE_FILE, error));
    return S_OK;
}
