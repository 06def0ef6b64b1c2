#include "settings/registry_bag.h"

#include "platform/com/variant.h"
#include "settings/bag_conversion.h"
#include "settings/prop_bags_strings.h"

using platform::RegistryKey;
using platform::RegistryValue;

CRegistryBag::CRegistryBag()
{
    InitPropBagsStrings();
    m_place.SetSection(PropBagsString(IDS_PROPBAGS_DEFAULT_SECTION));
}

QString CRegistryBag::keyPath() const
{
    const QString& section = m_place.Section();
    return m_place.SubSection().isEmpty() ? section : section + QLatin1Char('\\') + m_place.SubSection();
}

bool CRegistryBag::keyExists() const
{
    RegistryKey key;
    return key.open(m_baseKey, keyPath()) == ERROR_SUCCESS;
}

HRESULT CRegistryBag::openKey(RegistryKey& key)
{
    if (key.create(m_baseKey, keyPath()) != ERROR_SUCCESS) return Error(E_FAIL, IDS_PROPBAGS_OPEN_KEY);
    return S_OK;
}

HRESULT CRegistryBag::get_BaseKey(LONG* pVal)
{
    if (!pVal) return Error(E_POINTER);
    *pVal = LONG(m_baseKey);
    return S_OK;
}

HRESULT CRegistryBag::put_BaseKey(LONG newVal)
{
    const DWORD key = DWORD(newVal);
    if (key < HKEY_CLASSES_ROOT || key > HKEY_DYN_DATA) return Error(E_INVALIDARG);
    if (key != m_baseKey) {
        m_baseKey = key;
        m_place.Clear();
    }
    return S_OK;
}

HRESULT CRegistryBag::Read(const QString& pszPropName, Variant* pVar, IErrorLog*)
{
    VARTYPE asked = VT_EMPTY;
    RETURN_IF_FAILED(RecordedBy(*this, CBagSection::BeginRead(pszPropName, pVar, &asked)));
    if (!keyExists()) return Error(E_INVALIDARG, IDS_PROPBAGS_KEY_MISSING);

    RegistryKey key;
    if (key.open(m_baseKey, keyPath()) != ERROR_SUCCESS) return Error(E_FAIL, IDS_PROPBAGS_OPEN_KEY);
    RegistryValue data;
    if (key.queryValue(pszPropName, data) != ERROR_SUCCESS)
        return Error(E_INVALIDARG, IDS_PROPBAGS_NOT_FOUND);
    Variant value;
    if (!RegistryDataToVariant(data, value)) return Error(E_FAIL, IDS_PROPBAGS_REG_TYPE);
    if (FAILED(ConvertStoredValue(value, asked))) return Error(E_FAIL, IDS_PROPBAGS_COERCE);
    *pVar = std::move(value);
    return S_OK;
}

HRESULT CRegistryBag::Write(const QString& pszPropName, Variant* pVar)
{
    if (pszPropName.isNull() || !pVar) return Error(E_POINTER);
    RegistryKey key;
    RETURN_IF_FAILED(openKey(key));

    RegistryValue data;
    switch (pVar->vt()) {
    case VT_EMPTY: {
        RegistryValue existing;
        if (key.queryValue(pszPropName, existing) != ERROR_SUCCESS) return S_FALSE;
        if (key.deleteValue(pszPropName) != ERROR_SUCCESS) return Error(E_FAIL, IDS_PROPBAGS_DELETE_VALUE);
        return S_OK;
    }
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_BOOL:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
        // Signed values are kept as their two's complement, so negative numbers are stored too.
        data = RegistryValue::fromDword(*IntegerToDword(*pVar));
        break;
    case VT_ARRAY | VT_UI1: {
        const platform::SafeArray* array = pVar->parray();
        const auto* bytes = array ? array->data<BYTE>() : nullptr;
        data = RegistryValue::fromBinary(
            bytes ? QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(array->count()))
                  : QByteArray());
        break;
    }
    default:
        // Dates are kept as day numbers; the caller's value takes the stored form, as callers expect.
        if (pVar->vt() == VT_DATE && FAILED(pVar->changeType(VT_R8)))
            return Error(E_FAIL, IDS_PROPBAGS_VARIANT_TYPE);
        if (FAILED(pVar->changeType(VT_BSTR))) return Error(E_FAIL, IDS_PROPBAGS_VARIANT_TYPE);
        data = RegistryValue::fromString(pVar->bstrVal());
        break;
    }
    if (key.setValue(pszPropName, data) != ERROR_SUCCESS) return Error(E_FAIL, IDS_PROPBAGS_WRITE_REGISTRY);
    return S_OK;
}

HRESULT CRegistryBag::get_SubKey(LONG nIndex, QString* pVal)
{
    if (!pVal) return Error(E_POINTER);
    if (!keyExists()) return Error(REGDB_E_KEYMISSING, IDS_PROPBAGS_KEY_MISSING);
    RegistryKey key;
    LONG error = key.open(m_baseKey, keyPath());
    QString name;
    if (error == ERROR_SUCCESS) error = key.enumKey(DWORD(nIndex), name);
    if (error != ERROR_SUCCESS) return Error(HRESULT_FROM_WIN32(error));
    *pVal = name;
    return S_OK;
}

HRESULT CRegistryBag::get_Value(LONG nIndex, QString* name, Variant* value)
{
    if (!name) return Error(E_POINTER);
    RegistryKey key;
    RETURN_IF_FAILED(openKey(key));
    VARTYPE asked = VT_EMPTY;
    if (value) {
        asked = value->vt();
        value->clear();
    }
    QString found;
    RegistryValue data;
    const LONG error = key.enumValue(DWORD(nIndex), found, value ? &data : nullptr);
    if (error != ERROR_SUCCESS) return Error(HRESULT_FROM_WIN32(error));
    if (value) {
        Variant converted;
        if (!RegistryDataToVariant(data, converted)) return Error(E_FAIL, IDS_PROPBAGS_REG_TYPE);
        if (FAILED(ConvertStoredValue(converted, asked))) return Error(E_FAIL, IDS_PROPBAGS_COERCE);
        *value = std::move(converted);
    }
    *name = found;
    return S_OK;
}

HRESULT CRegistryBag::IsKeyEmpty(LONG* bEmpty)
{
    if (!bEmpty) return Error(E_POINTER);
    *bEmpty = 0;
    // As the enumeration does, the key is made when it is missing; a key that cannot be opened is empty.
    RegistryKey key;
    DWORD subKeys = 0;
    DWORD values = 0;
    if (key.create(m_baseKey, keyPath()) != ERROR_SUCCESS ||
        key.queryInfo(&subKeys, &values) != ERROR_SUCCESS || (subKeys == 0 && values == 0))
        *bEmpty = 1;
    return S_OK;
}

HRESULT CRegistryBag::DeleteSection()
{
    const QString path = keyPath();
    // An empty path names the base key itself: deleting "its section" would empty the whole hive.
    if (QString(path).remove(QLatin1Char('\\')).trimmed().isEmpty()) return Error(E_INVALIDARG);
    if (!keyExists()) return S_OK;

    QString parentPath;
    QString name;
    const QString& section = m_place.Section();
    if (!m_place.SubSection().isEmpty()) {
        parentPath = section;
        name = m_place.SubSection();
    } else {
        const qsizetype slash = section.lastIndexOf(QLatin1Char('\\'));
        parentPath = slash < 0 ? QString() : section.left(slash);
        name = slash < 0 ? section : section.mid(slash + 1);
    }
    RegistryKey parent;
    LONG error = parent.create(m_baseKey, parentPath);
    if (error == ERROR_SUCCESS) error = parent.deleteTree(name);
    if (error != ERROR_SUCCESS)
        return Error(HRESULT_FROM_WIN32(error), PropBagsSystemMessage(IDS_PROPBAGS_DELETE_KEY, error));
    return S_OK;
}
