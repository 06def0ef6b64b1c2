// The panel's settings through the settings bags: its own values under Section\PlayerPanel, the "OEM"
// colours, the bag handed on to the player, the saver, the manager (and the current audio when saving), the
// audio a bag names, and the remembered copies of registry bags for a manager or saver made later.
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_codes.h"
#include "panel/player_panel_template.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/spin_ctrl.h"
#include "platform/com/activation.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/error_box.h"

namespace {

const QString kPanelSection = QStringLiteral("PlayerPanel");
const QString kOemSubSection = QStringLiteral("OEM");
constexpr LONG kLowestBackSpace = 0;
constexpr LONG kHighestBackSpace = 100;

template <class T> ComPtr<T> query(IUnknown* object)
{
    ComPtr<T> out;
    if (object) object->QueryInterface(T::iid, out.putVoid());
    return out;
}

// Reads a value of exactly the type asked for; none when it is missing or the bag gave another type.
std::optional<Variant> readExact(IPropertyBag* bag, const QString& name, Variant asked, IErrorLog* log)
{
    const VARTYPE type = asked.vt();
    if (FAILED(bag->Read(name, &asked, log)) || asked.vt() != type) return std::nullopt;
    return asked;
}

// Puts the panel's place on a suite bag for the length of a scope: Section\PlayerPanel (or PlayerPanel
// alone) with no SubSection; the Section it had comes back, with the SubSection empty, on every way out.
class PanelSectionScope {
public:
    explicit PanelSectionScope(IVYKBag* bag) : m_bag(bag)
    {
        if (!m_bag) return;
        if (FAILED(m_bag->get_Section(&m_section))) m_section.clear();
        m_bag->put_Section(m_section.isEmpty() ? kPanelSection
                                               : m_section + QLatin1Char('\\') + kPanelSection);
        m_bag->put_SubSection(QString());
    }
    ~PanelSectionScope()
    {
        if (!m_bag) return;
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

// ---- IPersist, IPersistPropertyBag

HRESULT CVykPlayerPanelCtrl::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::InitNew()
{
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    if (!pPropBag) return E_POINTER;
    return ExchangeSettings(pPropBag, pErrorLog, false, FALSE);
}

HRESULT CVykPlayerPanelCtrl::Save(IPropertyBag* pPropBag, BOOL, BOOL fSaveAllProperties)
{
    if (!pPropBag) return E_POINTER;
    return ExchangeSettings(pPropBag, nullptr, true, fSaveAllProperties);
}

// ---- the exchange

HRESULT CVykPlayerPanelCtrl::ExchangeSettings(IPropertyBag* bag, IErrorLog* log, bool saving, BOOL saveAll)
{
    AssertUiThread();
    HRESULT result = S_OK;
    if (m_drag) {
        result = Fail(VYK_E_PANEL_DRAGGING);
    } else {
        const auto place = query<IVYKBag>(bag);
        {
            const PanelSectionScope section(place.get());
            ULONG flags = VYK_SHORTCUT;
            if (place && FAILED(place->get_Flags(&flags))) flags = 0;
            if (saving) {
                result = SavePanelValues(bag, flags);
                const HRESULT forwarded = SaveChildren(bag, saveAll);
                if (SUCCEEDED(result)) result = forwarded;
            } else {
                LoadPanelValues(bag, log);
                result = LoadChildren(bag, log);
            }
        }
        if (!saving) LoadOemColours(bag, place.get());
    }
    if (SUCCEEDED(result)) return result;
    QString description;
    if (FAILED(ErrorDescription(result, &description))) description.clear();
    ClearAllErrors();
    return Error(E_FAIL, description);
}

HRESULT CVykPlayerPanelCtrl::SavePanelValues(IPropertyBag* bag, ULONG flags)
{
    if (!(flags & VYK_USER_SETTINGS)) return S_OK;
    if (auto* line = item<CMultiLineTextCtrl>(IDC_PANEL_MESSAGE_LINE)) {
        const int selected = line->GetSelectedMessage();
        if (selected >= 0 && selected == m_sizeMessage) m_selectedField = 1;
        if (selected >= 0 && selected == m_durationMessage) m_selectedField = 0;
    }
    Variant selectedField{std::int16_t(m_selectedField)};
    Variant backSpace{std::int32_t(m_footPedalBackSpace)};
    HRESULT hr = bag->Write(QStringLiteral("Selected Field"), &selectedField);
    if (SUCCEEDED(hr)) hr = bag->Write(QStringLiteral("FootPedalBackSpace"), &backSpace);
    return FAILED(hr) ? FailFrom(hr, bag) : S_OK;
}

void CVykPlayerPanelCtrl::LoadPanelValues(IPropertyBag* bag, IErrorLog* log)
{
    if (const auto value = readExact(bag, QStringLiteral("Selected Field"), Variant(std::int16_t(0)), log))
        m_selectedField = value->iVal();
    if (const auto value =
            readExact(bag, QStringLiteral("FootPedalBackSpace"), Variant(std::int32_t(0)), log);
        value && value->lVal() >= kLowestBackSpace && value->lVal() <= kHighestBackSpace)
        m_footPedalBackSpace = value->lVal();
    LoadPedalCodes(bag, log);
    LoadLevelDisplay(bag, log);
}

void CVykPlayerPanelCtrl::LoadPedalCodes(IPropertyBag* bag, IErrorLog* log)
{
    const std::pair<const char*, ULONG*> codes[] = {
        {"Joystick Stop", &m_pedalCodes.stop},
        {"Joystick Play", &m_pedalCodes.play},
        {"Joystick Rewind", &m_pedalCodes.rewind},
        {"Joystick Fastforward", &m_pedalCodes.fastForward},
    };
    for (const auto& [name, code] : codes) {
        if (const auto value = readExact(bag, QString::fromLatin1(name), Variant(std::uint32_t(0)), log))
            *code = value->ulVal();
        *code &= 3;
    }
    const PedalCodes& c = m_pedalCodes;
    const bool duplicate = c.stop == c.play || c.stop == c.rewind || c.stop == c.fastForward ||
                           c.play == c.rewind || c.play == c.fastForward || c.rewind == c.fastForward;
    if (!duplicate) return;
    ShowErrorCodeMessage(VYK_E_PANEL_BAD_PEDALS, Window());
    m_pedalCodes = PedalCodes();
}

void CVykPlayerPanelCtrl::LoadLevelDisplay(IPropertyBag* bag, IErrorLog* log)
{
    if (const auto type = readExact(bag, QStringLiteral("LedDisplay"), Variant(std::uint32_t(0)), log)) {
        for (int channel = 0; channel < kChannels; ++channel) {
            if (auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel))
                button->SetDisplayType(type->ulVal());
        }
    }
    std::vector<UINT> thresholds;
    for (int number = 1;; ++number) {
        const auto value =
            readExact(bag, QStringLiteral("Threshold%1").arg(number), Variant(std::uint32_t(0)), log);
        if (!value) break;
        thresholds.push_back(value->ulVal());
    }
    if (thresholds.empty()) return;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel))
            button->SetThresholds(thresholds); // the button draws nothing for a step beyond its pictures
    }
}

void CVykPlayerPanelCtrl::LoadOemColours(IPropertyBag* bag, IVYKBag* place)
{
    static constexpr int buttons[] = {IDC_PANEL_OPEN,       IDC_PANEL_SAVE,         IDC_PANEL_PLAY,
                                      IDC_PANEL_STOP,       IDC_PANEL_FAST_FORWARD, IDC_PANEL_REWIND,
                                      IDC_PANEL_NORMAL_VIEW};
    static constexpr int spins[] = {IDC_PANEL_PLAY_TIME_SPIN, IDC_PANEL_RANGE_START_SPIN,
                                    IDC_PANEL_RANGE_END_SPIN};
    struct Colour {
        const char* name;
        bool isUnsigned;
        std::vector<int> buttonSlots;
        std::vector<int> spinSlots;
    };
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
        const auto value = readExact(bag, QString::fromLatin1(colour.name), asked, nullptr);
        if (!value) continue;
        const COLORREF rgb = colour.isUnsigned ? COLORREF(value->ulVal()) : COLORREF(value->lVal());
        for (int slot : colour.buttonSlots) {
            for (int id : buttons) {
                if (auto* button = item<CButtonCtrl>(id)) button->SetColor(slot, rgb);
            }
            for (int channel = 0; channel < kChannels; ++channel) {
                if (auto* button = item<CLedCtrl>(IDC_PANEL_CHANNEL_BUTTON_FIRST + channel))
                    button->SetColor(slot, rgb);
            }
        }
        for (int slot : colour.spinSlots) {
            for (int id : spins) {
                if (auto* spin = item<CSpinCtrl>(id)) spin->SetColor(slot, rgb);
            }
        }
    }
}

// ---- the children

HRESULT CVykPlayerPanelCtrl::SaveChildren(IPropertyBag* bag, BOOL saveAll)
{
    const ComPtr<IUnknown> children[] = {ComPtr<IUnknown>(m_player.get()), ComPtr<IUnknown>(m_manager.get()),
                                         ComPtr<IUnknown>(m_saver.get()), ComPtr<IUnknown>(m_audio.get())};
    HRESULT result = S_OK;
    for (const ComPtr<IUnknown>& child : children) {
        const auto persist = query<IPersistPropertyBag>(child.get());
        if (!persist) continue;
        const HRESULT hr = persist->Save(bag, TRUE, saveAll);
        if (FAILED(hr) && SUCCEEDED(result)) result = FailFrom(hr, child.get());
    }
    return result;
}

HRESULT CVykPlayerPanelCtrl::LoadChildren(IPropertyBag* bag, IErrorLog* log)
{
    HRESULT result = S_OK;
    auto load = [&](IUnknown* child) {
        const auto persist = query<IPersistPropertyBag>(child);
        if (!persist) return false;
        const HRESULT hr = persist->Load(bag, log);
        if (FAILED(hr)) result = FailFrom(hr, child);
        return SUCCEEDED(hr);
    };
    if (m_player) load(m_player.get());
    const auto registryBag = query<IVYKRegistryBag>(bag);
    if (!m_saver && !registryBag) {
        if (const HRESULT hr = GetAudioSaver(); FAILED(hr)) result = hr;
    }
    if (m_saver) load(m_saver.get());
    if (!m_manager && !registryBag) {
        if (const HRESULT hr = GetAudioManager(); FAILED(hr)) result = hr;
    }
    if (m_manager && load(m_manager.get())) LoadAudioFromBag();
    if (registryBag && (!m_manager || !m_saver)) RememberRegistryBag(registryBag.get());
    return result;
}

// ---- remembered registry bags

void CVykPlayerPanelCtrl::RememberRegistryBag(IVYKRegistryBag* bag)
{
    ComPtr<IVYKRegistryBag> copy;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), copy))) return;
    LONG baseKey = 0;
    QString section, subSection;
    if (FAILED(bag->get_BaseKey(&baseKey)) || FAILED(bag->get_Section(&section)) ||
        FAILED(bag->get_SubSection(&subSection)))
        return;
    if (FAILED(copy->put_BaseKey(baseKey)) || FAILED(copy->put_Section(section)) ||
        FAILED(copy->put_SubSection(subSection)))
        return;
    if (auto properties = query<IPropertyBag>(copy.get())) m_rememberedBags.push_back(std::move(properties));
}

void CVykPlayerPanelCtrl::HandRememberedBags(IUnknown* child)
{
    if (const auto persist = query<IPersistPropertyBag>(child)) {
        const std::vector<ComPtr<IPropertyBag>> bags = m_rememberedBags; // a Load may reach the panel again
        for (const ComPtr<IPropertyBag>& bag : bags)
            persist->Load(bag.get(), nullptr);
    }
    if (m_manager && m_saver) m_rememberedBags.clear();
}

// ---- the audio a bag names

void CVykPlayerPanelCtrl::ApplyRange(std::optional<DATE> start, std::optional<DATE> end)
{
    if (!m_audio) return;
    if (start && end) {
        m_follow = false;
        m_audio->SetRange(*start, *end);
    } else if (start) {
        m_audio->put_RangeStart(*start);
    } else if (end) {
        m_follow = false;
        m_audio->put_RangeEnd(*end);
    }
}

void CVykPlayerPanelCtrl::LoadAudioFromBag()
{
    const auto description = query<IVYKAudio>(m_manager.get());
    const auto provider = query<IVYKSpecifyAudio>(m_manager.get());
    if (!description || !provider) return;
    QString location;
    DATE date = 0, start = 0, end = 0;
    if (FAILED(description->get_Location(&location))) location.clear();
    if (FAILED(description->get_Date(&date))) date = 0;
    const std::optional<DATE> rangeStart =
        SUCCEEDED(description->get_RangeStart(&start)) ? std::optional<DATE>(start) : std::nullopt;
    const std::optional<DATE> rangeEnd =
        SUCCEEDED(description->get_RangeEnd(&end)) ? std::optional<DATE>(end) : std::nullopt;
    QString path;
    if (FAILED(description->get_Path(&path))) path.clear();
    QWidget* container = Window() ? Window()->parentWidget() : nullptr;
    if (IsCurrentAudio(path, location, date)) {
        ApplyRange(rangeStart, rangeEnd);
        if (container) platform::ui::uiServices().bringToFront(container);
        return;
    }
    ComPtr<IDispatch> found;
    const HRESULT hr = provider->get_Audio(found.put());
    if (SUCCEEDED(hr)) {
        if (SUCCEEDED(SetCurrentAudio(found.get())) && container)
            platform::ui::uiServices().bringToFront(container);
        return;
    }
    const WORD message = WORD(UINT(hr) & 0xFFFF);
    if (message == VYK_AUDIO_NOT_FOUND) {
        if (!AskToBrowse(location, date)) return;
        const HRESULT browsed = BrowseForAudio();
        if (SUCCEEDED(browsed))
            ApplyRange(rangeStart, rangeEnd);
        else if ((UINT(browsed) & 0xFFFF) != VYK_WIN32_CANCELLED && m_manager)
            ShowObjectErrorMessage(hr, m_manager.get(), Window());
    } else if (message != VYK_NO_AUDIO) {
        ShowObjectErrorMessage(hr, m_manager.get(), Window());
    }
}
