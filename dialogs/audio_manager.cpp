// CAudioManager: construction, the audio request and its range rule, and opening it through the audio
// sources and the search paths.
#include "dialogs/audio_manager.h"

#include "dialogs/audio_manager_codes.h"
#include "dialogs/dialogs_strings.h"
#include "dialogs/searching_window.h"
#include "platform/com/activation.h"
#include "platform/com/categories.h"
#include "platform/registry/registry_key.h"
#include "platform/ui/ui_services.h"
#include "shared/errors/module_resources.h"

#include <QApplication>
#include <QThread>

#include <cassert>
#include <cmath>

namespace {

// The whole-day part of a date (truncated toward zero).
double wholeDay(DATE date)
{
    return std::trunc(date);
}

WORD lowWord(HRESULT hr)
{
    return WORD(std::uint32_t(hr) & 0xFFFF);
}

bool refusedPath(HRESULT hr)
{
    return FAILED(hr) && lowWord(hr) == VYK_UNSUPPORTED_PROTOCOL;
}

// The scheme a path starts with ("ftp" of "ftp://host/folder"), lower case; empty when it has none. Taken
// loosely (the text before the first colon), so that no source is passed over for a path it would read.
QString pathScheme(const QString& path)
{
    const QString text = path.trimmed();
    const qsizetype colon = text.indexOf(u':');
    return colon > 0 ? text.left(colon).toLower() : QString();
}

// The path schemes a source class names in its registration; none when it names none.
QStringList registeredSchemes(REFCLSID clsid)
{
    platform::RegistryKey key;
    if (key.open(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + clsid.toString()) != ERROR_SUCCESS) return {};
    const std::optional<QString> value = key.stringValue(QString::fromLatin1(kAudioSourcePathSchemes));
    QStringList schemes;
    for (const QString& scheme : value.value_or(QString()).split(u';', Qt::SkipEmptyParts))
        if (!scheme.trimmed().isEmpty()) schemes.append(scheme.trimmed().toLower());
    return schemes;
}

} // namespace

HRESULT EnumCategoryClasses(REFGUID catid, std::vector<CLSID>& classes)
{
    classes.clear();
    ComPtr<ICatInformation> categories;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                  ICatInformation::iid, categories.putVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IEnumGUID> found;
    hr = categories->EnumClassesOfCategories(1, &catid, 0, nullptr, found.put());
    if (FAILED(hr)) return hr;
    found->Reset();
    CLSID clsid;
    while (found->Next(1, &clsid, nullptr) == S_OK)
        classes.push_back(clsid);
    return hr;
}

CAudioManager::CAudioManager() : m_owner(QThread::currentThread())
{
    InitDialogsStrings();
}

CAudioManager::~CAudioManager() = default;

HRESULT CAudioManager::finalConstruct()
{
    std::vector<CLSID> classes;
    EnumCategoryClasses(CATID_VykAudioSource, classes);
    for (const CLSID& clsid : classes)
        m_audioSources.push_back({clsid, registeredSchemes(clsid)});
    return Load();
}

void CAudioManager::finalRelease()
{
    m_rememberedBags.clear();
    m_searchPaths.clear();
    ResetSpecification();
    m_browseFrame.reset();
    m_browseFrameSettings.reset();
    m_searchPathBag.reset();
    m_audioSources.clear();
}

void CAudioManager::assertOwnerThread() const
{
    assert(QThread::currentThread() == m_owner && "the audio manager is called on its own thread");
}

// ---- the audio request

HRESULT CAudioManager::ValidateSpecification()
{
    if (!m_path.isEmpty() && dialogs::namesExistingFile(m_path)) return S_OK;
    if (!m_location.isEmpty() && m_date.valid) return S_OK;
    return Error(AUDIOMANAGER_E_NO_AUDIO, VYK_NO_AUDIO);
}

HRESULT CAudioManager::put_Path(const QString& newVal)
{
    assertOwnerThread();
    if (newVal != m_path) {
        ForgetRange();
        m_pathLogon.clear(); // another path's, perhaps another server's
    }
    m_path = newVal;
    return S_OK;
}

HRESULT CAudioManager::get_Path(QString* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    const HRESULT hr = ValidateSpecification();
    if (FAILED(hr)) return hr;
    *pVal = m_path.isNull() ? QStringLiteral("") : m_path;
    return S_OK;
}

HRESULT CAudioManager::put_Location(const QString& newVal)
{
    assertOwnerThread();
    if (newVal.compare(m_location, Qt::CaseInsensitive) != 0) ForgetRange();
    m_location = newVal;
    return S_OK;
}

HRESULT CAudioManager::get_Location(QString* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    const HRESULT hr = ValidateSpecification();
    if (FAILED(hr)) return hr;
    *pVal = m_location.isNull() ? QStringLiteral("") : m_location;
    return S_OK;
}

HRESULT CAudioManager::put_Date(DATE newVal)
{
    assertOwnerThread();
    if (!m_date.valid || newVal != m_date.value) ForgetRange();
    m_date.set(newVal);
    return S_OK;
}

HRESULT CAudioManager::get_Date(DATE* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = 0;
    const HRESULT hr = ValidateSpecification();
    if (!m_date.valid) return Error(AUDIOMANAGER_E_NO_PARAMETER, VYK_NO_PARAMETER);
    *pVal = m_date.value;
    return hr;
}

HRESULT CAudioManager::get_RangeStart(DATE* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = 0;
    const HRESULT hr = ValidateSpecification();
    if (FAILED(hr)) return hr;
    if (!m_rangeStart.valid) return Error(AUDIOMANAGER_E_NO_PARAMETER, VYK_NO_PARAMETER);
    *pVal = m_rangeStart.value;
    return S_OK;
}

HRESULT CAudioManager::get_RangeEnd(DATE* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = 0;
    const HRESULT hr = ValidateSpecification();
    if (FAILED(hr)) return hr;
    if (!m_rangeEnd.valid) return Error(AUDIOMANAGER_E_NO_PARAMETER, VYK_NO_PARAMETER);
    *pVal = m_rangeEnd.value;
    return S_OK;
}

HRESULT CAudioManager::put_RangeStart(DATE newVal)
{
    assertOwnerThread();
    return PutRange(m_rangeStart, newVal, true);
}

HRESULT CAudioManager::put_RangeEnd(DATE newVal)
{
    assertOwnerThread();
    return PutRange(m_rangeEnd, newVal, false);
}

// A value in [0, 1) is a time of the Date's day; the value must lie on that day and keep start <= end.
HRESULT CAudioManager::PutRange(DateValue& target, DATE value, bool isStart)
{
    const HRESULT hr = ValidateSpecification();
    if (FAILED(hr)) return hr;
    if (value >= 0 && value < 1) value += wholeDay(m_date.value);
    const bool otherDay = wholeDay(value) != wholeDay(m_date.value);
    const bool wrongOrder = isStart ? (m_rangeEnd.valid && value > m_rangeEnd.value)
                                    : (m_rangeStart.valid && value < m_rangeStart.value);
    if (otherDay || wrongOrder) return Error(AUDIOMANAGER_E_TIME_OUT_OF_RANGE, VYK_TIME_OUT_OF_RANGE);
    target.set(value);
    return S_OK;
}

// A range belongs to the audio it was given for: another path, location or date starts without one, so that
// a request left unopened (a shortcut to the day already shown) never narrows the next day opened.
void CAudioManager::ForgetRange()
{
    m_rangeStart.valid = false;
    m_rangeEnd.valid = false;
}

void CAudioManager::ResetSpecification()
{
    m_path = QString();
    m_pathLogon.clear();
    m_location = QString();
    m_date.valid = false;
    m_rangeStart.valid = false;
    m_rangeEnd.valid = false;
}

HRESULT CAudioManager::CopySpecification(IVYKAudio* source)
{
    ResetSpecification();
    QString text;
    if (SUCCEEDED(source->get_Path(&text))) m_path = text;
    text = QString();
    if (SUCCEEDED(source->get_Location(&text))) m_location = text;
    DATE value = 0;
    if (SUCCEEDED(source->get_Date(&value))) m_date.set(value);
    if (SUCCEEDED(source->get_RangeStart(&value))) m_rangeStart.set(value);
    if (SUCCEEDED(source->get_RangeEnd(&value))) m_rangeEnd.set(value);
    // The logon of the source's path, which get Path leaves out.
    if (const auto logon = ComPtr<IVYKAudio>(source).as<IVYKPathLogon>()) logon->HandPathLogon(this);
    return S_OK;
}

HRESULT CAudioManager::HandPathLogon(IVYKPathLogon* target)
{
    assertOwnerThread();
    if (!target) return E_POINTER;
    if (m_pathLogon.isEmpty()) return S_FALSE;
    return target->TakePathLogon(m_pathLogon);
}

HRESULT CAudioManager::TakePathLogon(const QString& enciphered)
{
    assertOwnerThread();
    m_pathLogon = enciphered;
    return S_OK;
}

HRESULT CAudioManager::put_Audio(IDispatch* newVal)
{
    assertOwnerThread();
    ComPtr<IVYKAudio> source;
    if (!newVal || FAILED(newVal->QueryInterface(IVYKAudio::iid, source.putVoid())))
        return Error(AUDIOMANAGER_E_INVALID_SOURCE, VYK_INVALID_SOURCE);
    try {
        return CopySpecification(source.get());
    } catch (...) {
        return Error(RPC_E_SERVERFAULT);
    }
}

HRESULT CAudioManager::get_Audio(IDispatch** pVal)
{
    assertOwnerThread();
    if (pVal) *pVal = nullptr;
    return OpenSpecifiedAudio(pVal, true);
}

// ---- opening

HRESULT CAudioManager::OpenSpecifiedAudio(IDispatch** ppAudio, bool search)
{
    if (!ppAudio) return E_POINTER;
    *ppAudio = nullptr;
    HRESULT hr = S_OK;
    ComPtr<IVYKAudioInfo> opened;
    if (m_audioSources.empty()) {
        hr = Error(AUDIOMANAGER_E_NO_SOURCES, IDS_NO_AUDIO_SOURCES);
    } else if (SUCCEEDED(hr = ValidateSpecification())) {
        const bool triedPath = !m_path.isEmpty();
        if (triedPath) hr = TryAudioSources(m_path, &opened);
        const bool notFound = FAILED(hr) && lowWord(hr) == lowWord(AUDIOMANAGER_E_NOT_FOUND);
        if (!triedPath && !search) {
            hr = Error(AUDIOMANAGER_E_NOT_FOUND, IDS_AUDIO_NOT_FOUND);
        } else if (search && (!triedPath || notFound) && !m_location.isEmpty() && m_date.valid) {
            hr = SearchForAudio(opened);
        }
        if (SUCCEEDED(hr) && opened) {
            if (m_rangeStart.valid) opened->put_RangeStart(m_rangeStart.value);
            if (m_rangeEnd.valid) opened->put_RangeEnd(m_rangeEnd.value);
            hr = opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppAudio));
        }
    }
    ResetSpecification();
    return hr;
}

// Each search path P, then P/YYYYMMDD/Location, until one opens or Cancel is pressed.
HRESULT CAudioManager::SearchForAudio(ComPtr<IVYKAudioInfo>& opened)
{
    dialogs::CSearchingDlg window;
    window.Create(QApplication::activeWindow());
    window.Show();
    const QString pattern = TheModuleResources().InstanceString(dialogs::IDS_SEARCHING);
    const auto status = [&](const QString& path) {
        window.SetText(QString(pattern).replace(QStringLiteral("%s"), path));
    };
    HRESULT hr = AUDIOMANAGER_E_NOT_FOUND;
    const QStringList paths = m_searchPaths.paths();
    for (int i = 0; i < paths.size() && FAILED(hr) && lowWord(hr) == lowWord(AUDIOMANAGER_E_NOT_FOUND) &&
                    !window.IsCancelled();
         ++i) {
        window.PumpEvents();
        status(paths[i]);
        hr = TryAudioSources(paths[i], &opened);
        if (SUCCEEDED(hr) || lowWord(hr) != lowWord(AUDIOMANAGER_E_NOT_FOUND)) break;
        window.PumpEvents();
        if (window.IsCancelled()) break;
        const std::optional<QString> subPath = dialogs::searchSubPath(paths[i], m_date.value, m_location);
        if (!subPath) continue;
        status(*subPath);
        hr = TryAudioSources(*subPath, &opened);
    }
    window.Destroy();
    return hr;
}

// A source that names its path schemes is made first only for a path of one of them, so that its library is
// loaded only when it may open the path; the others follow when every source tried refused the path.
HRESULT CAudioManager::TryAudioSources(const QString& path, ComPtr<IVYKAudioInfo>* opened)
{
    const QString scheme = pathScheme(path);
    std::vector<CLSID> first;
    std::vector<CLSID> passedOver;
    for (const AudioSource& source : m_audioSources)
        (source.schemes.isEmpty() || source.schemes.contains(scheme) ? first : passedOver)
            .push_back(source.clsid);
    ComPtr<IVYKAudioInfo> object;
    HRESULT hr = TryEachSource(first, path, AUDIOMANAGER_E_UNSUPPORTED_PROTOCOL, object);
    if (refusedPath(hr)) hr = TryEachSource(passedOver, path, hr, object);
    if (SUCCEEDED(hr)) {
        if (!opened) return E_POINTER;
        *opened = object;
        return S_OK;
    }
    if (lowWord(hr) == ERROR_PATH_NOT_FOUND || lowWord(hr) == VYK_FILES_NOT_FOUND)
        return Error(AUDIOMANAGER_E_NOT_FOUND, IDS_AUDIO_NOT_FOUND);
    return hr;
}

// Makes each class in turn and lets it open the path, until one does not refuse it; `hr` is the outcome
// when none can be made.
HRESULT CAudioManager::TryEachSource(const std::vector<CLSID>& classes, const QString& path, HRESULT hr,
                                     ComPtr<IVYKAudioInfo>& object)
{
    for (const CLSID& clsid : classes) {
        object.reset();
        if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IVYKAudioInfo::iid, object.putVoid()))) {
            if (auto persist = object.as<IPersistPropertyBag>()) {
                for (const RememberedBag& remembered : m_rememberedBags)
                    persist->Load(remembered.bag.get(), nullptr);
            }
            hr = OpenAudioFromPath(path, object.get());
        }
        if (!refusedPath(hr)) break;
    }
    return hr;
}

HRESULT CAudioManager::OpenAudioFromPath(const QString& path, IVYKAudioInfo* object)
{
    HRESULT hr = object->UnloadAudio();
    if (SUCCEEDED(hr)) hr = object->put_Path(path);
    // The request's logon goes to its own path only, never to a search path's server.
    const auto logon = ComPtr<IVYKAudioInfo>(object).as<IVYKPathLogon>();
    if (SUCCEEDED(hr) && logon && path == m_path && !m_pathLogon.isEmpty())
        hr = logon->TakePathLogon(m_pathLogon);
    if (SUCCEEDED(hr) && !m_location.isEmpty()) hr = object->put_Location(m_location);
    if (SUCCEEDED(hr) && m_date.valid) hr = object->put_Date(m_date.value);
    if (SUCCEEDED(hr)) hr = object->OpenAudio();
    if (FAILED(hr)) {
        ErrorFromObject(hr, object);
        object->UnloadAudio();
    }
    return hr;
}
