// The panel's settings (player_panel_settings.h).
#include "panel/player_panel_settings.h"

#include "panel/player_panel_audio.h"
#include "panel/player_panel_codes.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_loader.h"
#include "panel/player_panel_pedals.h"
#include "panel/player_panel_query.h"
#include "panel/player_panel_range.h"
#include "shared/errors/error_box.h"

namespace {

// The panel's own values sit under this section, appended to the suite bag's current Section.
const QString kPanelSection = QStringLiteral("PlayerPanel");
const QString kOemSubSection = QStringLiteral("OEM");

using player_panel::query;

// Reads a value of exactly the type asked for; none when it is missing or the bag gave another type.
std::optional<Variant> readExact(IPropertyBag* bag, const QString& name, Variant asked, IErrorLog* log)
{
    const VARTYPE type = asked.vt();
    // The copy is preset to the wanted type, which Read takes as the type asked for; a failing
    // read or a value of another type gives none, and the caller keeps its current value.
    if (FAILED(bag->Read(name, &asked, log)) || asked.vt() != type) return std::nullopt;
    return asked;
}

// Puts the panel's place on a suite bag for the length of a scope: Section\PlayerPanel (or PlayerPanel
// alone) with no SubSection; the Section it had comes back, with the SubSection empty, on every way out.
class PanelSectionScope {
public:
    explicit PanelSectionScope(IVYKBag* bag) : m_bag(bag)
    {
        // A plain property bag has no sections: without IVYKBag the scope does nothing.
        if (!m_bag) return;
        // A Section that cannot be read counts as empty: "Suite" becomes "Suite\PlayerPanel",
        // empty becomes "PlayerPanel".
        if (FAILED(m_bag->get_Section(&m_section))) m_section.clear();
        m_bag->put_Section(m_section.isEmpty() ? kPanelSection
                                               : m_section + QLatin1Char('\\') + kPanelSection);
        m_bag->put_SubSection(QString());
    }
    ~PanelSectionScope()
    {
        if (!m_bag) return;
        // Runs as Exchange leaves its block, after the children loaded or saved under the panel's
        // section; the SubSection is emptied rather than put back.
        m_bag->put_Section(m_section);
        m_bag->put_SubSection(QString());
    }
    PanelSectionScope(const PanelSectionScope&) = delete;
    PanelSectionScope& operator=(const PanelSectionScope&) = delete;

private:
    IVYKBag* m_bag;
    QString m_section;
};

// SubSection "OEM" for the length of a scope, emptied on every way out.
class OemSubSectionScope {
public:
    explicit OemSubSectionScope(IVYKBag* bag) : m_bag(bag)
    {
        // Without IVYKBag the colours are read straight from the bag, with no subsection.
        if (m_bag) m_bag->put_SubSection(kOemSubSection);
    }
    ~OemSubSectionScope()
    {
        if (m_bag) m_bag->put_SubSection(QString());
    }
    OemSubSectionScope(const OemSubSectionScope&) = delete;
    OemSubSectionScope& operator=(const OemSubSectionScope&) = delete;

private:
    IVYKBag* m_bag;
};

} // namespace

PanelSettings::PanelSettings(PanelHost& host, PanelRange& range, PanelPedals& pedals, PanelAudio& audio,
                             PanelLoader& loader)
    : m_host(host), m_range(range), m_pedals(pedals), m_audio(audio), m_loader(loader)
{
}

// ---- the exchange

HRESULT PanelSettings::Exchange(IPropertyBag* bag, IErrorLog* log, bool saving, BOOL saveAll)
{
    HRESULT result = S_OK;
    const auto place = query<IVYKBag>(bag);
    {
        const PanelSectionScope section(place.get());
        // A bag without IVYKBag is taken as VYK_SHORTCUT; a suite bag whose flags cannot be read
        // gives 0, so none of the panel's own values is saved.
        ULONG flags = VYK_SHORTCUT;
        if (place && FAILED(place->get_Flags(&flags))) flags = 0;
        if (saving) {
            // The children are saved even when the panel's values failed; the panel's failure, if
            // any, stays the result.
            result = SavePanelValues(bag, flags);
            const HRESULT forwarded = SaveChildren(bag, saveAll);
            if (SUCCEEDED(result)) result = forwarded;
        } else {
            // The panel's own values report no failure; only the children's loading decides the
            // result.
            LoadPanelValues(bag, log);
            result = LoadChildren(bag, log);
        }
    }
    // Runs after the section scope closed, so the OEM colours are read under the bag's own
    // Section, not PlayerPanel, and only when loading.
    if (!saving) LoadOemColours(bag, place.get());
    return result;
}

HRESULT PanelSettings::SavePanelValues(IPropertyBag* bag, ULONG flags)
{
    // Without VYK_USER_SETTINGS nothing of the panel's own is written, and that counts as success.
    if (!(flags & VYK_USER_SETTINGS)) return S_OK;
    // Written as a 16-bit and a 32-bit integer, the exact types readExact asks for on load.
    Variant selectedField{std::int16_t(m_range.SelectedField())};
    Variant backSpace{std::int32_t(m_pedals.BackSpace())};
    HRESULT hr = bag->Write(QStringLiteral("Selected Field"), &selectedField);
    // The back space is written only after the first write succeeded; a failure is recorded
    // against the bag.
    if (SUCCEEDED(hr)) hr = bag->Write(QStringLiteral("FootPedalBackSpace"), &backSpace);
    return FAILED(hr) ? m_host.FailFrom(hr, bag) : S_OK;
}

void PanelSettings::LoadPanelValues(IPropertyBag* bag, IErrorLog* log)
{
    // Taken as read, with no range check.
    if (const auto value = readExact(bag, QStringLiteral("Selected Field"), Variant(std::int16_t(0)), log))
        m_range.SetSelectedField(value->iVal());
    // A back space outside kLowestBackSpace..kHighestBackSpace is ignored and the current one
    // kept.
    if (const auto value =
            readExact(bag, QStringLiteral("FootPedalBackSpace"), Variant(std::int32_t(0)), log);
        value && value->lVal() >= PanelPedals::kLowestBackSpace &&
        value->lVal() <= PanelPedals::kHighestBackSpace)
        m_pedals.SetBackSpace(value->lVal());
    LoadPedalCodes(bag, log);
    LoadLevelDisplay(bag, log);
}

void PanelSettings::LoadPedalCodes(IPropertyBag* bag, IErrorLog* log)
{
    // Starts from the current codes, so a missing name keeps its code.
    PedalCodes read = m_pedals.Codes();
    const std::pair<const char*, ULONG*> codes[] = {
        {"Joystick Stop", &read.stop},
        {"Joystick Play", &read.play},
        {"Joystick Rewind", &read.rewind},
        {"Joystick Fastforward", &read.fastForward},
    };
    for (const auto& [name, code] : codes) {
        // Every code, read or kept, is then cut to its low two bits: 6 becomes 2, 7 becomes 3.
        if (const auto value = readExact(bag, QString::fromLatin1(name), Variant(std::uint32_t(0)), log))
            *code = value->ulVal();
        *code &= 3;
    }
    // When HasDuplicate finds two actions on one code after cutting, the whole set is dropped: an
    // error box over the face, then the default codes.
    if (!read.HasDuplicate()) {
        m_pedals.SetCodes(read);
        return;
    }
    ShowErrorCodeMessage(VYK_E_PANEL_BAD_PEDALS, m_host.Face());
    m_pedals.SetCodes(PedalCodes());
}

void PanelSettings::LoadLevelDisplay(IPropertyBag* bag, IErrorLog* log)
{
    // The display type goes to every channel button present.
    if (const auto type = readExact(bag, QStringLiteral("LedDisplay"), Variant(std::uint32_t(0)), log)) {
        for (CLedCtrl* button : m_widgets.channelButtons) {
            if (button) button->SetDisplayType(type->ulVal());
        }
    }
    std::vector<UINT> thresholds;
    // Threshold1, Threshold2 and on are read until the first missing or wrongly typed one; with
    // Threshold1, 2 and 4 present only two thresholds are kept.
    for (int number = 1;; ++number) {
        const auto value =
            readExact(bag, QStringLiteral("Threshold%1").arg(number), Variant(std::uint32_t(0)), log);
        if (!value) break;
        thresholds.push_back(value->ulVal());
    }
    // Without Threshold1 the buttons' thresholds stay as they were.
    if (thresholds.empty()) return;
    for (CLedCtrl* button : m_widgets.channelButtons) {
        if (button)
            button->SetThresholds(thresholds); // the button draws nothing for a step beyond its pictures
    }
}

void PanelSettings::LoadOemColours(IPropertyBag* bag, IVYKBag* place)
{
    struct Colour {
        const char* name;
        bool isUnsigned;
        std::vector<int> buttonSlots;
        std::vector<int> spinSlots;
    };
    // Each name's colour goes to its button slots, on command and channel buttons alike, and its
    // spin slots; the sunken colours are read as unsigned, the rest as signed, and a value of the
    // other type is skipped.
    static const Colour colours[] = {
        {"ButtonSunkencolor1", true, {0}, {}},
        {"ButtonSunkencolor2", true, {1}, {}},
        {"ButtonRaisedTopcolor1", false, {2}, {0}},
        {"ButtonRaisedTopcolor2", false, {3}, {1}},
        {"ButtonRaisedBottomcolor1", false, {6}, {4}},
        {"ButtonRaisedBottomcolor2", false, {7}, {5}},
        {"ButtonRaisedBottomcolor3", false, {8, 5}, {6, 3}},
    };
    const OemSubSectionScope oem(place);
    for (const Colour& colour : colours) {
        const Variant asked = colour.isUnsigned ? Variant(std::uint32_t(0)) : Variant(std::int32_t(0));
        // No error log is passed, so a failed colour read is not reported.
        const auto value = readExact(bag, QString::fromLatin1(colour.name), asked, nullptr);
        if (!value) continue;
        const COLORREF rgb = colour.isUnsigned ? COLORREF(value->ulVal()) : COLORREF(value->lVal());
        for (int slot : colour.buttonSlots) {
            for (CButtonCtrl* button : m_widgets.buttons) {
                if (button) button->SetColor(slot, rgb);
            }
            for (CLedCtrl* button : m_widgets.channelButtons) {
                if (button) button->SetColor(slot, rgb);
            }
        }
        for (int slot : colour.spinSlots) {
            for (CSpinCtrl* spin : m_widgets.spins) {
                if (spin) spin->SetColor(slot, rgb);
            }
        }
    }
}

// ---- the children

HRESULT PanelSettings::SaveChildren(IPropertyBag* bag, BOOL saveAll)
{
    // Held: a child's Save may reach the panel again.
    const ComPtr<IUnknown> children[] = {
        ComPtr<IUnknown>(m_host.Player()), ComPtr<IUnknown>(m_loader.Manager()),
        ComPtr<IUnknown>(m_loader.Saver()), ComPtr<IUnknown>(m_audio.Audio())};
    HRESULT result = S_OK;
    // Player, manager, saver, audio in that order; each is saved with its dirty flag cleared,
    // every one is tried after a failure, and only the first failure is recorded and returned.
    for (const ComPtr<IUnknown>& child : children) {
        const auto persist = query<IPersistPropertyBag>(child.get());
        if (!persist) continue;
        const HRESULT hr = persist->Save(bag, TRUE, saveAll);
        if (FAILED(hr) && SUCCEEDED(result)) result = m_host.FailFrom(hr, child.get());
    }
    return result;
}

HRESULT PanelSettings::LoadChildren(IPropertyBag* bag, IErrorLog* log)
{
    HRESULT result = S_OK;
    // Reports whether the child loaded; a failing one is recorded through FailFrom and its code
    // becomes the result.
    auto load = [&](IUnknown* child) {
        const auto persist = query<IPersistPropertyBag>(child);
        if (!persist) return false;
        const HRESULT hr = persist->Load(bag, log);
        if (FAILED(hr)) result = m_host.FailFrom(hr, child);
        return SUCCEEDED(hr);
    };
    // The player is loaded first and is never made here.
    if (IVYKPlayer* player = m_host.Player()) load(player);
    const auto registryBag = query<IVYKRegistryBag>(bag);
    // Saver and manager are made when missing unless the bag is a registry bag; a failure to make
    // one sets the result without being recorded.
    if (!m_loader.Saver() && !registryBag) {
        if (const HRESULT hr = m_loader.GetAudioSaver(); FAILED(hr)) result = hr;
    }
    if (m_loader.Saver()) load(m_loader.Saver());
    if (!m_loader.Manager() && !registryBag) {
        if (const HRESULT hr = m_loader.GetAudioManager(); FAILED(hr)) result = hr;
    }
    // The audio the bag names is opened only after the manager loaded its own settings
    // successfully.
    if (m_loader.Manager() && load(m_loader.Manager())) m_loader.LoadAudioFromBag();
    // With a registry bag and the saver or the manager still missing, the bag goes to
    // RememberRegistryBag.
    if (registryBag && (!m_loader.Manager() || !m_loader.Saver()))
        m_loader.RememberRegistryBag(registryBag.get());
    return result;
}
