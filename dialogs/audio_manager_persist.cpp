// CAudioManager: the browse frame (DoModal, BrowseAudio), settings and shortcuts (IPersistPropertyBag), the
// property page and the system information.
#include "dialogs/audio_manager.h"

#include "dialogs/audio_manager_codes.h"
#include "dialogs/property_frame.h"
#include "platform/com/activation.h"
#include "platform/com/task_memory.h"
#include "platform/ui/ui_services.h"
#include "shared/registration/registry_names.h"

namespace {

// The return codes of a frame's run.
constexpr LONG kFrameOk = 1;
// Used as the preset return code, so a DoModal that fails before the frame runs reports a cancel.
constexpr LONG kFrameCancel = 2;

const QString kAudioManagerSection = QStringLiteral("AudioManager");
const QString kAudioSection = QStringLiteral("Audio");

// Sets a bag's Section for the length of a scope and puts the one it had back.
class SectionScope {
public:
    // Reads the bag's section on construction and writes it back in the destructor, so every
    // return from Load or Save restores the caller's section; a null bag does nothing.
    explicit SectionScope(IVYKBag* bag) : m_bag(bag)
    {
        if (m_bag) m_bag->get_Section(&m_section);
    }
    ~SectionScope()
    {
        if (m_bag) m_bag->put_Section(m_section);
    }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

    const QString& original() const { return m_section; }
    // For example, section "Vyk" gives "Vyk\AudioManager", and an empty section gives just the
    // name.
    QString below(const QString& name) const { return m_section.isEmpty() ? name : m_section + u'\\' + name; }

private:
    IVYKBag* m_bag;
    QString m_section;
};

} // namespace

HRESULT CAudioManager::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CAudioManager::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    // The caller owns the buffer and frees it with CoTaskMemFree, following the CAUUID rule. On
    // failure cElems is set to 0 so nothing is read from it.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) {
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pPages->pElems[0] = CLSID_PathsPage;
    pPages->cElems = 1;
    return S_OK;
}

HRESULT CAudioManager::get_SystemInfo(Variant* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    pVal->clear();
    // The system information comes from the browse frame, which is made here if it does not exist
    // yet.
    HRESULT hr = BrowseFrame();
    if (FAILED(hr)) return hr;
    auto info = m_browseFrame.as<IVYKSystemInfo>();
    if (!info) return E_NOINTERFACE;
    return info->get_SystemInfo(pVal);
}

// ---- the browse frame

HRESULT CAudioManager::BrowseFrame()
{
    // The frame hides all its buttons and holds every registered audio browser page; finding no
    // pages is not an error. m_browseFrame is set only after every step succeeds, so a failure
    // leaves it empty and the next call retries.
    if (m_browseFrame) return S_OK;
    ComPtr<CPropertyFrame> frame;
    HRESULT hr = CreatePropertyFrameObject(frame);
    if (SUCCEEDED(hr)) hr = frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE);
    std::vector<CLSID> pages;
    if (SUCCEEDED(hr)) hr = EnumCategoryClasses(CATID_VYKAudioBrowserPage, pages);
    if (SUCCEEDED(hr) && !pages.empty())
        hr = frame->AddPages(CAUUID{ULONG(pages.size()), pages.data()}, 0, nullptr);
    if (FAILED(hr)) return hr;
    m_browseFrame = ComPtr<IVYKPropertyFrame>(static_cast<IVYKPropertyFrame*>(frame.get()));
    // Moving the settings out empties m_browseFrameSettings, so settings held from Load are
    // applied to the new frame only once.
    if (const ComPtr<IPropertyBag> settings = std::move(m_browseFrameSettings))
        frame->Load(settings.get(), nullptr);
    return S_OK;
}

HRESULT CAudioManager::DoModal(LONG hwndParent, SHORT x, SHORT y, const QString& Title, LONG* pReturnCode)
{
    assertOwnerThread();
    if (!pReturnCode) return E_POINTER;
    *pReturnCode = kFrameCancel;
    HRESULT hr = BrowseFrame();
    // Without a path of its own the pages start at the first search path, where the days are.
    const QString start = !m_path.isEmpty() || m_searchPaths.count() == 0 ? m_path : m_searchPaths.at(0);
    if (SUCCEEDED(hr)) {
        SHORT count = 0;
        // If the count cannot be read it stays 0 and no page is given the request.
        m_browseFrame->get_NumPages(&count);
        for (SHORT i = 0; i < count; ++i) {
            ComPtr<IUnknown> page;
            if (FAILED(m_browseFrame->GetPage(i, page.put()))) continue;
            auto audio = page.as<IVYKAudio>();
            // Pages without IVYKAudio are left as they are.
            if (!audio) continue;
            audio->put_Path(start);
            audio->put_Location(m_location);
            if (m_date.valid) audio->put_Date(m_date.value);
        }
    }
    // Runs even when the frame could not be made, so the request is used up either way; on OK it
    // is refilled from the chosen page by CopySpecification.
    ResetSpecification();
    if (FAILED(hr)) return hr;
    auto dialog = m_browseFrame.as<IVYKDialog>();
    if (!dialog) return E_NOINTERFACE;
    hr = dialog->DoModal(hwndParent, x, y, Title, pReturnCode);
    // A cancel, or any code other than OK, returns the frame's own hr with *pReturnCode as the
    // frame set it.
    if (FAILED(hr) || *pReturnCode != kFrameOk) return hr;
    ComPtr<IUnknown> active;
    hr = m_browseFrame->GetActivePage(active.put());
    if (FAILED(hr)) return hr;
    ComPtr<IVYKAudio> chosen;
    hr = active ? active->QueryInterface(IVYKAudio::iid, chosen.putVoid()) : E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    return CopySpecification(chosen.get());
}

HRESULT CAudioManager::BrowseAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch** ppAudio)
{
    assertOwnerThread();
    LONG returnCode = kFrameCancel;
    HRESULT hr = DoModal(hWnd, x, y, Title, &returnCode);
    // Unlike DoModal, a run not ended with OK becomes the error AUDIOMANAGER_E_CANCELLED.
    if (SUCCEEDED(hr) && returnCode != kFrameOk) hr = Error(AUDIOMANAGER_E_CANCELLED);
    if (FAILED(hr)) return hr;
    platform::ui::WaitCursor wait;
    return OpenSpecifiedAudio(ppAudio, true);
}

// ---- settings and shortcuts

// One remembered bag per BaseKey, Section and SubSection.
ComPtr<IPropertyBag> CAudioManager::RememberBag(IVYKRegistryBag* source)
{
    RememberedBag remembered;
    // The three values are the key; if any of them cannot be read, nothing is remembered and null
    // is answered.
    if (FAILED(source->get_BaseKey(&remembered.baseKey)) ||
        FAILED(source->get_Section(&remembered.section)) ||
        FAILED(source->get_SubSection(&remembered.subSection)))
        return nullptr;
    for (const RememberedBag& known : m_rememberedBags) {
        if (known.baseKey == remembered.baseKey && known.section == remembered.section &&
            known.subSection == remembered.subSection)
            return known.bag;
    }
    ComPtr<IVYKRegistryBag> copy;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.RegistryBag"), copy))) return nullptr;
    if (FAILED(copy->put_BaseKey(remembered.baseKey)) || FAILED(copy->put_Section(remembered.section)) ||
        FAILED(copy->put_SubSection(remembered.subSection)))
        return nullptr;
    if (FAILED(copy->QueryInterface(IPropertyBag::iid, remembered.bag.putVoid()))) return nullptr;
    // Only a fully configured copy is added.
    m_rememberedBags.push_back(remembered);
    return remembered.bag;
}

// A settings bag gives the audio request of sub-section "Audio" of the component's section; a shortcut
// (a file bag) gives it from its section "Audio".
HRESULT CAudioManager::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    assertOwnerThread();
    if (!pPropBag) return E_INVALIDARG;
    // Each interface is optional; a plain IPropertyBag loads only the request, with no section
    // changes.
    auto registryBag = ComPtr<IPropertyBag>(pPropBag).as<IVYKRegistryBag>();
    auto fileBag = ComPtr<IPropertyBag>(pPropBag).as<IVYKFileBag>();
    auto bag = ComPtr<IPropertyBag>(pPropBag).as<IVYKBag>();
    SectionScope scope(bag.get());
    if (bag) bag->put_Section(scope.below(kAudioManagerSection));
    // Only registry bags are remembered; file bags and others give null here.
    const ComPtr<IPropertyBag> remembered = registryBag ? RememberBag(registryBag.get()) : nullptr;
    // The browse frame (and the browser pages' libraries) is made when first needed; settings from the
    // registry wait for it in the remembered copy of their key.
    if (!m_browseFrame && remembered)
        m_browseFrameSettings = remembered;
    else if (!fileBag)
        BrowseFrame();
    // For example, with the caller's section "Vyk", the frame reads "Vyk\AudioManager", the
    // request is read from section "Vyk" with sub-section "Audio", and the fallback reads section
    // "Audio". When only the remembered copy was kept, or a file bag found no frame, nothing loads
    // here.
    if (auto frameSettings = m_browseFrame.as<IPersistPropertyBag>())
        frameSettings->Load(pPropBag, pErrorLog);
    ResetSpecification();
    if (bag) {
        bag->put_Section(scope.original());
        bag->put_SubSection(kAudioSection);
    }
    LoadSpecification(pPropBag);
    if (bag) {
        if (FAILED(ValidateSpecification())) {
            ResetSpecification();
            bag->put_Section(kAudioSection);
            LoadSpecification(pPropBag);
        }
        bag->put_Section(scope.original());
        // SectionScope only restores the section, so the sub-section is cleared by hand.
        bag->put_SubSection(QString());
    }
    return S_OK;
}

// Only values that are present and of the expected type change a field; missing ones keep what was
// there.
HRESULT CAudioManager::LoadSpecification(IPropertyBag* bag)
{
    const auto readText = [&](const char* name) -> std::optional<QString> {
        Variant value;
        if (FAILED(bag->Read(QString::fromLatin1(name), &value, nullptr)) || value.vt() != VT_BSTR)
            return std::nullopt;
        return value.bstrVal();
    };
    const auto readDate = [&](const char* name) -> std::optional<DATE> {
        // The preset VT_DATE tells Read which type is wanted.
        Variant value = Variant::fromDate(0);
        if (FAILED(bag->Read(QString::fromLatin1(name), &value, nullptr)) || value.vt() != VT_DATE)
            return std::nullopt;
        return value.date();
    };
    if (auto path = readText("Path")) {
        m_path = *path;
        // A shortcut keeps the password of its path enciphered beside it; it stays so here.
        m_pathLogon = readText(RegNames::Password.data()).value_or(QString());
    }
    if (auto location = readText("Location")) m_location = *location;
    if (auto date = readDate("Date")) {
        m_date.set(*date);
        // A date replaces any earlier range; a range read later from the same bag still applies.
        m_rangeStart.valid = false;
        m_rangeEnd.valid = false;
    }
    // A refused range value is dropped.
    if (auto start = readDate("RangeStart")) PutRange(m_rangeStart, *start, true);
    if (auto end = readDate("RangeEnd")) PutRange(m_rangeEnd, *end, false);
    return S_OK;
}

HRESULT CAudioManager::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties)
{
    assertOwnerThread();
    if (!pPropBag) return E_INVALIDARG;
    // A bag without IVYKBag keeps this preset, so no frame settings are written to it.
    ULONG flags = VYK_SHORTCUT;
    auto bag = ComPtr<IPropertyBag>(pPropBag).as<IVYKBag>();
    SectionScope scope(bag.get());
    if (bag) {
        bag->get_Flags(&flags);
        bag->put_Section(scope.below(kAudioManagerSection));
    }
    // Only a bag flagged for user settings, and only an existing frame, gets the frame's settings;
    // the audio request itself is never written, and the answer is always S_OK.
    if (m_browseFrame && (flags & VYK_USER_SETTINGS)) {
        if (auto frameSettings = m_browseFrame.as<IPersistPropertyBag>())
            frameSettings->Save(pPropBag, fClearDirty, fSaveAllProperties);
    }
    return S_OK;
}
