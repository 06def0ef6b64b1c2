// The services a container asks of the panel as of the suite's other components: its settings
// (IPersistPropertyBag), whether the program may close (IVYKQueryShutdown), the system information lines
// (IVYKSystemInfo), the audio manager's search paths (IVYKSearchPaths) and the property pages
// (ISpecifyPropertyPages).
#include "panel/player_panel_ctrl.h"

#include "panel/player_panel_codes.h"
#include "panel/player_panel_parts.h"
#include "panel/player_panel_prop_page.h"
#include "panel/player_panel_query.h"
#include "panel/player_panel_report.h"
#include "panel/player_panel_template.h"
#include "platform/com/task_memory.h"
#include "platform/com/variant.h"
#include "platform/registry/registry_key.h"
#include "shared/errors/version_info.h"

#include <cstdio>
#include <memory>
#include <new>

using namespace platform::hid;

namespace {

using player_panel::query;

} // namespace

// CSafeArray: the one-dimensional array of texts a system information report is built in. A failure to grow
// it is its status code.
class CSafeArray {
public:
    // Grows the array by one element and puts the text at the old count, so the first text lands
    // at index 0 of the empty array; a failed redim returns before anything is put.
    HRESULT Append(const QString& text)
    {
        const LONG at = LONG(m_array.count());
        RETURN_IF_FAILED(m_array.redim(m_array.count() + 1));
        return m_array.putElement(at, Variant(text));
    }
    // Every element of another array of texts.
    HRESULT AppendAll(const platform::SafeArray& other)
    {
        // Grows the array once by the other array's count, then copies element by element from the
        // other's lower bound, so an array not based at 0 is still read from its first element;
        // the first failing read or put ends the copy with its code.
        const LONG at = LONG(m_array.count());
        RETURN_IF_FAILED(m_array.redim(m_array.count() + other.count()));
        for (ULONG i = 0; i < other.count(); ++i) {
            Variant element;
            RETURN_IF_FAILED(other.getElement(other.lowerBound() + LONG(i), &element));
            RETURN_IF_FAILED(m_array.putElement(at + LONG(i), element));
        }
        return S_OK;
    }
    // Wraps the collected texts in a variant, which get_SystemInfo hands out only after every line
    // was appended.
    Variant Detach() { return Variant(m_array); }

private:
    // Starts empty and typed as texts (VT_BSTR), the same type systemInfoLines asks of the other
    // components' reports.
    platform::SafeArray m_array{VT_BSTR, 0};
};

namespace {

// The version of the file the registry names for a class (InprocServer32, else LocalServer32), as
// "%d.%d.%d.%d"; empty when the class, its file or the file's version record is missing.
QString classFileVersion(REFCLSID clsid)
{
    QString file;
    // InprocServer32 is tried first; the first key that opens ends the search even when its
    // default value is empty, and the version is then empty.
    for (const char* server : {"InprocServer32", "LocalServer32"}) {
        platform::RegistryKey key;
        const QString path =
            QStringLiteral("CLSID\\%1\\%2").arg(clsid.toString(), QString::fromLatin1(server));
        if (key.open(HKEY_CLASSES_ROOT, path) != ERROR_SUCCESS) continue;
        // The key's default value, cut to 260 characters; a missing value reads as empty.
        file = key.stringValue(QString()).value_or(QString()).left(260);
        break;
    }
    if (file.isEmpty()) return {};
    CVersionInfo version(file);
    return version.FormatFileVersion(QStringLiteral("%d.%d.%d.%d"));
}

// The lines of an object's IVYKSystemInfo, when it gives a one-dimensional array of texts.
std::optional<platform::SafeArray> systemInfoLines(IUnknown* object)
{
    // An object without IVYKSystemInfo, a failing call, a variant other than an array of texts or
    // a null array all give none, and the report then leaves that object's lines out.
    const auto info = query<IVYKSystemInfo>(object);
    Variant lines;
    if (!info || FAILED(info->get_SystemInfo(&lines)) || lines.vt() != (VT_ARRAY | VT_BSTR) ||
        !lines.parray())
        return std::nullopt;
    return *lines.parray();
}

// A status as printf writes "%#X" ("0X5"); Qt's own formatting writes the prefix in lower case.
QString hexStatus(PedalStatus status)
{
    char text[16];
    // The "%#X" is printf's: 255 gives "0XFF", and 0 gives just "0" because the # flag adds no
    // prefix to zero; 16 bytes hold "0XFFFFFFFF" with its terminator.
    std::snprintf(text, sizeof text, "%#X", unsigned(status));
    return QString::fromLatin1(text);
}

} // namespace

QString UsbFootControlLine(PedalStatus status)
{
    const QString label = QStringLiteral("USB Foot Control\t");
    switch (status) {
    case PEDAL_STATUS_OK:
        return label + QStringLiteral("Working.");
    case PEDAL_STATUS_NO_DRIVER:
        return label + QStringLiteral("No USB foot control driver present.");
    case PEDAL_STATUS_NOT_TRIED:
        return label + QStringLiteral("No USB devices found.");
    case PEDAL_STATUS_UNPLUGGED:
        return label + QStringLiteral("USB foot control is not plugged in.");
    case PEDAL_STATUS_EXPORT_MISSING:
        return label + QStringLiteral("USB foot control driver is corrupt.");
    default:
        // Any status not named above is shown by its code through hexStatus.
        return label + QStringLiteral("Unable to initialize USB foot control (%1).").arg(hexStatus(status));
    }
}

QString JoystickStatusLine(PedalStatus status, PedalStatus usbStatus)
{
    const QString label = QStringLiteral("Joystick Status\t");
    switch (status) {
    case PEDAL_STATUS_OK:
        return label + QStringLiteral("Working.");
    case PEDAL_STATUS_NO_DRIVER:
        return label + QStringLiteral("No joystick driver present.");
    case PEDAL_STATUS_NOT_TRIED:
        // For PEDAL_STATUS_NOT_TRIED the text depends on the USB foot control: when that is OK the
        // line says it is in use, otherwise that no joysticks were found.
        return label + (usbStatus == PEDAL_STATUS_OK ? QStringLiteral("Using USB foot control.")
                                                     : QStringLiteral("No joysticks found."));
    case PEDAL_STATUS_UNPLUGGED:
        return label + QStringLiteral("Joystick is not plugged in.");
    default:
        return label + QStringLiteral("Unable to initialize joystick (%1).").arg(hexStatus(status));
    }
}

QString PedalConfigurationLine(ULONG stop, ULONG rewind, ULONG fastForward, ULONG play)
{
    // The table's order decides which action names a code two actions share: the first match wins,
    // so stop and rewind both 0 give only "Stop" for code 0.
    const std::pair<ULONG, const char*> actions[] = {
        {stop, "Stop"}, {rewind, "Rewind"}, {fastForward, "FastForward"}, {play, "Play"}};
    QStringList names;
    // Walks the codes 0 to 3 in order, so names come out by code, not by action: stop 2, rewind 0,
    // fastForward 3, play 1 give "Rewind, Play, Stop, FastForward"; a code no action has is
    // skipped, and a code above 3 is never named.
    for (ULONG code = 0; code < 4; ++code) {
        for (const auto& [actionCode, name] : actions) {
            if (actionCode != code) continue;
            names << QString::fromLatin1(name);
            break;
        }
    }
    return QStringLiteral("Joystick Configuration\t") + names.join(QStringLiteral(", "));
}

// ---- IPersist, IPersistPropertyBag

HRESULT CVykPlayerPanelCtrl::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::InitNew()
{
    // Nothing is reset for a new object; the panel's values stay as they are until a Load.
    return S_OK;
}

HRESULT CVykPlayerPanelCtrl::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    if (!pPropBag) return E_POINTER;
    // Load passes the caller's error log; both directions go through ExchangeSettings, so a drag
    // blocks them alike.
    return ExchangeSettings(pPropBag, pErrorLog, false, FALSE);
}

HRESULT CVykPlayerPanelCtrl::Save(IPropertyBag* pPropBag, BOOL, BOOL fSaveAllProperties)
{
    if (!pPropBag) return E_POINTER;
    // The clear-dirty flag is not used, and a save logs nowhere.
    return ExchangeSettings(pPropBag, nullptr, true, fSaveAllProperties);
}

HRESULT CVykPlayerPanelCtrl::ExchangeSettings(IPropertyBag* bag, IErrorLog* log, bool saving, BOOL saveAll)
{
    AssertPanelThread("CVykPlayerPanelCtrl");
    // While the transport reports a drag, neither loading nor saving runs and the exchange fails
    // with VYK_E_PANEL_DRAGGING.
    const HRESULT result = m_parts->transport.Dragging()
                               ? Fail(VYK_E_PANEL_DRAGGING)
                               : m_parts->settings.Exchange(bag, log, saving, saveAll);
    if (SUCCEEDED(result)) return result;
    // Any failure reaches the caller as E_FAIL: the failing code's description is kept (empty when
    // none can be had), the recorded errors are cleared, and Error records E_FAIL with that text.
    QString description;
    if (FAILED(ErrorDescription(result, &description))) description.clear();
    ClearAllErrors();
    return Error(E_FAIL, description);
}

// ---- IVYKQueryShutdown

HRESULT CVykPlayerPanelCtrl::QueryShutdown(LONG* pReserved)
{
    // Audio, manager and saver are asked in that order; one without IVYKQueryShutdown is skipped,
    // and the first answer other than S_OK, S_FALSE included, is returned without asking the rest.
    for (IUnknown* child :
         {static_cast<IUnknown*>(Audio()), static_cast<IUnknown*>(m_parts->loader.Manager()),
          static_cast<IUnknown*>(m_parts->loader.Saver())}) {
        const auto question = query<IVYKQueryShutdown>(child);
        if (!question) continue;
        const HRESULT answer = question->QueryShutdown(pReserved);
        if (answer != S_OK) return answer;
    }
    return S_OK;
}

// ---- IVYKSystemInfo

HRESULT CVykPlayerPanelCtrl::get_SystemInfo(Variant* pVal)
{
    if (!pVal) return E_POINTER;
    try {
        CSafeArray lines;
        // The lines come in a fixed order: the product and version, the player's own lines, the
        // pedals, the volumes while audio is open, then each child's lines after a tab line.
        RETURN_IF_FAILED(lines.Append(QStringLiteral("VYK Ostrel\t")));
        // An empty version (class, file or version record not found) still gives a "Version\t"
        // line.
        RETURN_IF_FAILED(lines.Append(QStringLiteral("Version\t") + classFileVersion(CLSID_VykPlayerPanel)));
        // The player's lines follow directly, with no separator line, unlike the children's below.
        if (const auto player = systemInfoLines(m_player.get())) RETURN_IF_FAILED(lines.AppendAll(*player));
        PanelPedals& pedals = m_parts->pedals;
        pedals.StartPending(); // its states, not "not tried"
        RETURN_IF_FAILED(lines.Append(UsbFootControlLine(pedals.UsbStatus())));
        RETURN_IF_FAILED(lines.Append(JoystickStatusLine(pedals.JoystickStatus(), pedals.UsbStatus())));
        const PedalCodes& codes = pedals.Codes();
        RETURN_IF_FAILED(
            lines.Append(PedalConfigurationLine(codes.stop, codes.rewind, codes.fastForward, codes.play)));
        if (Audio()) {
            // The position runs opposite to the percentage: master 0 shows 100 %, 255 shows 0 %,
            // and 128 shows 127 * 100 / 255 = 49 % by integer division; "%%" writes one percent
            // sign.
            const int master = m_parts->mixer.MasterPosition();
            RETURN_IF_FAILED(
                lines.Append(QString::asprintf("Master Volume\t%d %%", (255 - master) * 100 / 255)));
            QStringList volumes;
            // Channel positions use a 0 to 512 scale: 256 gives 50%, 0 gives 100%, and the values
            // are joined as "100%, 50%".
            for (int channel = 0; channel < m_parts->mixer.ChannelCount(); ++channel) {
                const int position = m_parts->mixer.ChannelPosition(channel);
                volumes << QString::asprintf("%d%%", (512 - position) * 100 / 512);
            }
            RETURN_IF_FAILED(
                lines.Append(QStringLiteral("Volume Setting\t") + volumes.join(QStringLiteral(", "))));
        }
        // A child with no lines adds nothing; one with lines gets a line holding a single tab
        // before them.
        auto appendChild = [&lines](IUnknown* child) -> HRESULT {
            const auto childLines = systemInfoLines(child);
            if (!childLines || childLines->count() == 0) return S_OK;
            RETURN_IF_FAILED(lines.Append(QStringLiteral("\t")));
            return lines.AppendAll(*childLines);
        };
        PanelLoader& loader = m_parts->loader;
        RETURN_IF_FAILED(appendChild(Audio()));
        // The manager and the saver are made for the report when missing; when making one fails
        // its lines are left out and the report still succeeds.
        if (SUCCEEDED(loader.GetAudioManager())) RETURN_IF_FAILED(appendChild(loader.Manager()));
        if (SUCCEEDED(loader.GetAudioSaver())) RETURN_IF_FAILED(appendChild(loader.Saver()));
        *pVal = lines.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// ---- IVYKSearchPaths: the audio manager's, made when missing

HRESULT CVykPlayerPanelCtrl::OnSearchPaths(const std::function<HRESULT(IVYKSearchPaths*)>& call)
{
    PanelLoader& loader = m_parts->loader;
    // The manager is made when missing, and a failure to make it is the result of every search
    // path call.
    RETURN_IF_FAILED(loader.GetAudioManager());
    ComPtr<IVYKSearchPaths> paths;
    HRESULT hr = loader.Manager()->QueryInterface(IVYKSearchPaths::iid, paths.putVoid());
    if (SUCCEEDED(hr)) hr = call(paths.get());
    // A failing QueryInterface or forwarded call is recorded against the manager through FailFrom;
    // success codes, S_FALSE included, pass through unchanged.
    return FAILED(hr) ? FailFrom(hr, loader.Manager()) : hr;
}

HRESULT CVykPlayerPanelCtrl::get__NewEnum(IUnknown** ppUnk)
{
    // Each search path method forwards its arguments unchanged to the manager's IVYKSearchPaths
    // through OnSearchPaths.
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->get__NewEnum(ppUnk); });
}

HRESULT CVykPlayerPanelCtrl::get_Item(const Variant& Index, QString* Path)
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->get_Item(Index, Path); });
}

HRESULT CVykPlayerPanelCtrl::get_Count(LONG* pVal)
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->get_Count(pVal); });
}

HRESULT CVykPlayerPanelCtrl::Append(const QString& Path)
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->Append(Path); });
}

HRESULT CVykPlayerPanelCtrl::Insert(SHORT Index, const QString& Path)
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->Insert(Index, Path); });
}

HRESULT CVykPlayerPanelCtrl::Remove(const QString& Path)
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->Remove(Path); });
}

HRESULT CVykPlayerPanelCtrl::Clear()
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->Clear(); });
}

HRESULT CVykPlayerPanelCtrl::Load()
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->Load(); });
}

HRESULT CVykPlayerPanelCtrl::Save()
{
    return OnSearchPaths([&](IVYKSearchPaths* paths) { return paths->Save(); });
}

// ---- ISpecifyPropertyPages: the search paths page of the dialogs library and the panel's own page

HRESULT CVykPlayerPanelCtrl::GetPages(CAUUID* pPages)
{
    if (!pPages) return E_POINTER;
    // The caller owns the array and frees it with CoTaskMemFree; the paths page comes first, then
    // the panel's own page.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(2 * sizeof(GUID)));
    if (!pPages->pElems) {
        // On failure the count is zero and pElems stays null, so a caller freeing it frees
        // nothing.
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pPages->pElems[0] = CLSID_PathsPage;
    pPages->pElems[1] = CLSID_VykPlayerPanelPropPage;
    pPages->cElems = 2;
    return S_OK;
}
