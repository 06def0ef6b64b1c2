// A settings bag in memory that keeps sections apart, as the suite's bags do: values by Section, SubSection
// and name. DeleteSection removes Section[\SubSection] with everything below it as the registry bag does, or
// answers E_NOTIMPL as the INI-file bag does; it can refuse one SubSection, to provoke failures part-way.
#pragma once

#include "interfaces/vyk_bag.h"
#include "platform/com/com_object.h"
#include "platform/com/persistence.h"

#include <map>

class SectionedBag final
    : public platform::ComObject<SectionedBag, IPropertyBag, platform::DispatchImpl<SectionedBag, IVYKBag>> {
public:
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{};
        return table;
    }

    QString place() const
    {
        if (subSection.isEmpty()) return section;
        return section.isEmpty() ? subSection : section + "\\" + subSection;
    }

    HRESULT Read(const QString& name, Variant* value, IErrorLog*) override
    {
        const auto found = values.find(place() + "|" + name);
        if (found == values.end()) return E_INVALIDARG;
        const VARTYPE asked = value->vt();
        *value = found->second;
        return asked == VT_EMPTY ? S_OK : value->changeType(asked);
    }
    HRESULT Write(const QString& name, Variant* value) override
    {
        if (value->isEmpty())
            values.erase(place() + "|" + name);
        else
            values[place() + "|" + name] = *value;
        return S_OK;
    }

    HRESULT get_Section(QString* v) override { return *v = section, S_OK; }
    HRESULT put_Section(const QString& v) override
    {
        section = v;
        subSection.clear();
        return S_OK;
    }
    HRESULT get_SubSection(QString* v) override { return *v = subSection, S_OK; }
    HRESULT put_SubSection(const QString& v) override
    {
        if (!refusedSubSection.isEmpty() && v == refusedSubSection) return E_FAIL;
        subSection = v;
        return S_OK;
    }
    HRESULT get_Flags(ULONG* v) override { return *v = flags, S_OK; }
    HRESULT put_Flags(ULONG v) override { return flags = v, S_OK; }
    HRESULT DeleteSection() override
    {
        if (!deletesSections) return E_NOTIMPL;
        const QString prefix = place();
        for (auto it = values.begin(); it != values.end();) {
            const bool below = it->first.startsWith(prefix + "|") || it->first.startsWith(prefix + "\\");
            it = below ? values.erase(it) : std::next(it);
        }
        return S_OK;
    }
    HRESULT IsKeyEmpty(LONG* empty) override { return *empty = values.empty() ? 1 : 0, S_OK; }

    // The values below a place ("Section\SubSection"), by name.
    std::map<QString, Variant> at(const QString& where) const
    {
        std::map<QString, Variant> found;
        for (const auto& [key, value] : values) {
            if (key.startsWith(where + "|")) found[key.mid(where.size() + 1)] = value;
        }
        return found;
    }

    std::map<QString, Variant> values; // "Section[\SubSection]|name"
    QString section;
    QString subSection;
    ULONG flags = VYK_USER_SETTINGS;
    bool deletesSections = true;
    QString refusedSubSection;
};
