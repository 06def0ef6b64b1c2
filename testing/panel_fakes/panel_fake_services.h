// The services the panel's neighbours offer it, for the panel fakes: settings
// (IPersistPropertyBag), the shutdown question (IVYKQueryShutdown), system information (IVYKSystemInfo),
// error records (IVYKError) and, for the manager, the search paths (IVYKSearchPaths). Each helper is a
// ComObject entry (`InterfaceType`) that answers from the shared world under the fake's name ("player",
// "manager", "saver", "audio").
//
// Threads: as the fakes (the world's mutex is taken for each call).
#pragma once

#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_error.h"
#include "interfaces/vyk_services.h"
#include "platform/com/persistence.h"
#include "platform/com/variant.h"
#include "testing/panel_fakes/panel_fake_world.h"

#include <memory>

FakeWorld& fakeWorld();

// IDispatch for a fake interface that is only called through its vtable.
template <class I> class FakeVtableOnly : public I {
public:
    using InterfaceType = I;
    HRESULT GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const QString*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, Variant*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
};

// Where a bag points: "Section|SubSection", or "plain" for a bag without IVYKBag.
inline QString fakeBagPlace(IPropertyBag* bag)
{
    ComPtr<IVYKBag> place;
    if (!bag || FAILED(bag->QueryInterface(IVYKBag::iid, place.putVoid()))) return QStringLiteral("plain");
    QString section, subSection;
    place->get_Section(&section);
    place->get_SubSection(&subSection);
    return section + QLatin1Char('|') + subSection;
}

// The world's answers for one fake; Name is its name in the world's maps and in the calls.
template <const char* Name> class FakeServices {
public:
    static QString name() { return QString::fromLatin1(Name); }

    static void record(const QString& call)
    {
        std::lock_guard lock(fakeWorld().mutex);
        fakeWorld().calls.append(name() + QLatin1Char('.') + call);
    }
    static HRESULT persistFailure()
    {
        std::lock_guard lock(fakeWorld().mutex);
        const auto found = fakeWorld().persistFailures.find(name());
        return found == fakeWorld().persistFailures.end() ? S_OK : found->second;
    }
};

// The description a fake's failure carries: "<name> failed".
inline QString fakeFailureText(const QString& name)
{
    return name + QStringLiteral(" failed");
}

template <const char* Name> class FakePersistence : public IPersistPropertyBag {
public:
    using InterfaceType = IPersistPropertyBag;
    HRESULT GetClassID(CLSID* clsid) override { return clsid ? (*clsid = GUID_NULL, S_OK) : E_POINTER; }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override
    {
        FakeServices<Name>::record(QStringLiteral("Load ") + fakeBagPlace(bag));
        return FakeServices<Name>::persistFailure();
    }
    HRESULT Save(IPropertyBag* bag, BOOL, BOOL) override
    {
        FakeServices<Name>::record(QStringLiteral("Save ") + fakeBagPlace(bag));
        return FakeServices<Name>::persistFailure();
    }
};

// Every code has the record "<name> failed" until it is cleared.
template <const char* Name> class FakeErrorRecords : public FakeVtableOnly<IVYKError> {
public:
    HRESULT ErrorSource(HRESULT, QString* source) override
    {
        return source ? (*source = FakeServices<Name>::name(), S_OK) : E_POINTER;
    }
    HRESULT ErrorHelp(HRESULT, QString* helpFile, ULONG* helpContext) override
    {
        if (!helpFile || !helpContext) return E_POINTER;
        helpFile->clear();
        *helpContext = 0;
        return S_FALSE;
    }
    HRESULT ErrorDescription(HRESULT, QString* description) override
    {
        return description ? (*description = fakeFailureText(FakeServices<Name>::name()), S_OK) : E_POINTER;
    }
    HRESULT ClearError(HRESULT) override { return S_OK; }
    HRESULT ClearAllErrors() override { return S_OK; }
};

template <const char* Name> class FakeShutdown : public FakeVtableOnly<IVYKQueryShutdown> {
public:
    HRESULT QueryShutdown(LONG*) override
    {
        FakeServices<Name>::record(QStringLiteral("QueryShutdown"));
        std::lock_guard lock(fakeWorld().mutex);
        const auto found = fakeWorld().shutdownAnswers.find(FakeServices<Name>::name());
        return found == fakeWorld().shutdownAnswers.end() ? S_OK : found->second;
    }
};

template <const char* Name> class FakeSystemInfo : public FakeVtableOnly<IVYKSystemInfo> {
public:
    HRESULT get_SystemInfo(Variant* lines) override
    {
        if (!lines) return E_POINTER;
        QStringList texts;
        {
            std::lock_guard lock(fakeWorld().mutex);
            const auto found = fakeWorld().systemInfoLines.find(FakeServices<Name>::name());
            if (found == fakeWorld().systemInfoLines.end()) return E_NOTIMPL;
            texts = found->second;
        }
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(texts.size()));
        for (qsizetype i = 0; i < texts.size(); ++i)
            array->data<QString>()[i] = texts[i];
        *lines = Variant(std::move(array));
        return S_OK;
    }
};

// The manager's search paths: a list in the world; a scripted failure answers every member.
class FakeSearchPaths : public FakeVtableOnly<IVYKSearchPaths> {
public:
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT get_Item(const Variant& index, QString* path) override
    {
        Variant number = index;
        if (!path || FAILED(number.changeType(VT_I4))) return E_INVALIDARG;
        std::lock_guard lock(fakeWorld().mutex);
        RETURN_IF_FAILED(fakeWorld().searchPathsFailure);
        if (number.lVal() < 0 || number.lVal() >= fakeWorld().searchPaths.size()) return E_INVALIDARG;
        *path = fakeWorld().searchPaths[number.lVal()];
        return S_OK;
    }
    HRESULT get_Count(LONG* count) override
    {
        std::lock_guard lock(fakeWorld().mutex);
        RETURN_IF_FAILED(fakeWorld().searchPathsFailure);
        *count = LONG(fakeWorld().searchPaths.size());
        return S_OK;
    }
    HRESULT Append(const QString& path) override
    {
        std::lock_guard lock(fakeWorld().mutex);
        RETURN_IF_FAILED(fakeWorld().searchPathsFailure);
        fakeWorld().searchPaths.append(path);
        return S_OK;
    }
    HRESULT Insert(SHORT index, const QString& path) override
    {
        std::lock_guard lock(fakeWorld().mutex);
        RETURN_IF_FAILED(fakeWorld().searchPathsFailure);
        fakeWorld().searchPaths.insert(index, path);
        return S_OK;
    }
    HRESULT Remove(const QString& path) override
    {
        std::lock_guard lock(fakeWorld().mutex);
        RETURN_IF_FAILED(fakeWorld().searchPathsFailure);
        fakeWorld().searchPaths.removeAll(path);
        return S_OK;
    }
    HRESULT Clear() override
    {
        std::lock_guard lock(fakeWorld().mutex);
        RETURN_IF_FAILED(fakeWorld().searchPathsFailure);
        fakeWorld().searchPaths.clear();
        return S_OK;
    }
    HRESULT Load() override { return S_OK; }
    HRESULT Save() override { return S_OK; }
};
