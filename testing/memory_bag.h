// A property bag in memory for tests: values by name, with the save flags of IVYKBag when made as one of the
// suite's bags, or without IVYKBag (a bag of some other program). Reads and writes are recorded.
#pragma once

#include "interfaces/vyk_bag.h"
#include "platform/com/com_object.h"
#include "platform/com/persistence.h"

#include <QStringList>

#include <map>

// The values of a memory bag, with the names read and written.
struct MemoryBagValues {
    HRESULT read(const QString& name, Variant* value)
    {
        reads.append(name);
        const auto found = values.find(name);
        if (found == values.end()) return E_INVALIDARG;
        *value = found->second;
        return S_OK;
    }
    HRESULT write(const QString& name, const Variant* value)
    {
        writes.append(name);
        values[name] = *value;
        return S_OK;
    }

    std::map<QString, Variant> values;
    QStringList reads;
    QStringList writes;
};

// A bag of another program: IPropertyBag only.
class ForeignMemoryBag final : public platform::ComObject<ForeignMemoryBag, IPropertyBag> {
public:
    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override { return bag.read(name, value); }
    HRESULT Write(const QString& name, Variant* value) override { return bag.write(name, value); }

    MemoryBagValues bag;
};

// One of the suite's bags: IPropertyBag and IVYKBag with its save flags.
class MemoryBag final
    : public platform::ComObject<MemoryBag, IPropertyBag, platform::DispatchImpl<MemoryBag, IVYKBag>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }

    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override { return bag.read(name, value); }
    HRESULT Write(const QString& name, Variant* value) override { return bag.write(name, value); }

    HRESULT get_Section(QString* v) override { return *v = section, S_OK; }
    HRESULT put_Section(const QString& v) override { return section = v, S_OK; }
    HRESULT get_SubSection(QString* v) override { return *v = subSection, S_OK; }
    HRESULT put_SubSection(const QString& v) override { return subSection = v, S_OK; }
    HRESULT get_Flags(ULONG* v) override { return *v = flags, S_OK; }
    HRESULT put_Flags(ULONG v) override { return flags = v, S_OK; }
    HRESULT DeleteSection() override { return bag.values.clear(), S_OK; }
    HRESULT IsKeyEmpty(LONG* empty) override { return *empty = bag.values.empty() ? 1 : 0, S_OK; }

    MemoryBagValues bag;
    QString section;
    QString subSection;
    ULONG flags = VYK_USER_SETTINGS;
};
