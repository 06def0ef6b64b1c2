// CAudioSaver: the save dialog, shortcut files, settings, shutdown queries and system information.
#include "dialogs/audio_saver.h"

#include "dialogs/property_frame.h"
#include "platform/com/activation.h"
#include "platform/com/variant.h"
#include "savers/disk/writer/store_names.h"

namespace {

// The subsection that SaverSection puts below the bag's current Section: a bag at "Player" is
// switched to "Player\AudioSaver", and a bag with an empty Section is switched to "AudioSaver"
// alone.
const QString kAudioSaverSection = QStringLiteral("AudioSaver");
// The scheme that SaveAsShortcut strips from Path. It is matched regardless of case.
const QString kFileScheme = QStringLiteral("file://");

// Sets a bag's Section below its own for the length of a scope and puts the one it had back.
class SaverSection {
public:
    // With a null bag the guard does nothing and result() stays S_OK. If get_Section fails,
    // nothing is written and that failure is what result() reports.
    explicit SaverSection(IVYKBag* bag) : m_bag(bag)
    {
        if (!m_bag) return;
        // m_read records whether the old Section was read. The destructor restores it only in that
        // case, so an unread Section is never written back.
        m_read = SUCCEEDED(m_result = m_bag->get_Section(&m_section));
        if (m_read)
            m_result = m_bag->put_Section(m_section.isEmpty() ? kAudioSaverSection
                                                              : m_section + u'\\' + kAudioSaverSection);
    }
    ~SaverSection()
    {
        // This runs even when the put in the constructor failed, so the bag always ends with the
        // Section it had before the guard.
        if (m_read) m_bag->put_Section(m_section);
    }
    SaverSection(const SaverSection&) = delete;
    SaverSection& operator=(const SaverSection&) = delete;
    HRESULT result() const { return m_result; }

private:
    // Not owned. Load and Save declare their ComPtr before the guard, so the bag is released only
    // after this destructor has written the old Section back.
    IVYKBag* m_bag;
    QString m_section;
    bool m_read = false;
    HRESULT m_result = S_OK;
};

} // namespace

HRESULT CAudioSaver::GetClassID(CLSID* pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = clsid;
    return S_OK;
}

HRESULT CAudioSaver::CreateSaverFrame()
{
    // The frame is built once and then kept. Its pages are those of the savers present at that
    // first build, whether SaveAudio or Load built it.
    if (m_saverFrame) return S_OK;
    ComPtr<CPropertyFrame> frame;
    HRESULT hr = CreatePropertyFrameObject(frame);
    if (SUCCEEDED(hr)) hr = frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE);
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers) {
        // The first failing AddPagesForObject ends the loop, and the partly built frame is
        // dropped. m_saverFrame then stays null, so the next call starts over.
        if (FAILED(hr)) break;
        hr = frame->AddPagesForObject(saver.get());
    }
    if (FAILED(hr)) return hr;
    m_saverFrame = ComPtr<IVYKPropertyFrame>(static_cast<IVYKPropertyFrame*>(frame.get()));
    return S_OK;
}

HRESULT CAudioSaver::SaveAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch* pAudio)
{
    assertOwnerThread();
    // Every saver gets the audio before the frame is built, so their pages can show it. The
    // put_Audio results are ignored.
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers)
        saver->put_Audio(pAudio);
    const HRESULT hr = CreateSaverFrame();
    if (SUCCEEDED(hr)) {
        LONG returnCode = 0;
        // The dialog's return code is discarded, and a frame without IVYKDialog shows nothing.
        // SaveAudio reports only whether the frame could be built.
        if (auto dialog = m_saverFrame.as<IVYKDialog>()) dialog->DoModal(hWnd, x, y, Title, &returnCode);
    }
    // The audio is taken back from every saver even when building the frame failed.
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers)
        saver->put_Audio(nullptr);
    return hr;
}

// A shortcut goes only to a disk folder; its name comes from the audio's location and range start.
HRESULT CAudioSaver::SaveAsShortcut(QString* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    *pVal = QString();
    if (!m_audio) return Error(AUDIOSAVER_E_NO_AUDIO, VYK_NO_AUDIO);
    if (m_path.isEmpty()) return Error(AUDIOSAVER_E_NO_SAVE_DESTINATION, VYK_NO_SAVE_DESTINATION);
    ComPtr<IVYKFileBag> fileBag;
    ComPtr<IPropertyBag> bag;
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.FileBag"), fileBag);
    if (SUCCEEDED(hr)) hr = fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid());
    if (SUCCEEDED(hr)) hr = fileBag->put_Flags(VYK_SHORTCUT);
    if (FAILED(hr)) return ErrorFromObject(hr, fileBag.get());
    ComPtr<IVYKAudioInfo> audio;
    ComPtr<IPersistPropertyBag> persist;
    hr = m_audio->QueryInterface(IVYKAudioInfo::iid, audio.putVoid());
    if (SUCCEEDED(hr)) hr = m_audio->QueryInterface(IPersistPropertyBag::iid, persist.putVoid());
    if (FAILED(hr)) return ErrorFromObject(hr, m_audio.get());

    QString location;
    DATE start = 0;
    hr = audio->get_Location(&location);
    if (SUCCEEDED(hr)) hr = audio->get_RangeStart(&start);
    if (FAILED(hr)) return ErrorFromObject(hr, audio.get());
    QString folder = m_path;
    const qsizetype scheme = folder.indexOf(kFileScheme, 0, Qt::CaseInsensitive);
    if (scheme >= 0) folder = folder.mid(scheme + kFileScheme.size());
    if (folder.contains(QStringLiteral("://")))
        return Error(AUDIOSAVER_E_UNSUPPORTED_PROTOCOL, VYK_UNSUPPORTED_PROTOCOL);
    const QString storeName = BuildStoreName(location, start, false);
    if (storeName.isEmpty()) return Error(AUDIOSAVER_E_SHORTCUT_WITHOUT_NAME, IDS_SHORTCUT_WITHOUT_NAME);
    // The size check keeps a lone "/" from being chopped to an empty folder.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const QString name = folder + u'/' + storeName + QStringLiteral(".vyk");
    hr = fileBag->put_File(name);
    // The audio writes all its properties into the file bag. The bag was flagged VYK_SHORTCUT
    // above.
    if (SUCCEEDED(hr)) hr = persist->Save(bag.get(), FALSE, TRUE);
    if (FAILED(hr)) return ErrorFromObject(hr, m_audio.get());
    *pVal = name;
    return S_OK;
}

HRESULT CAudioSaver::QueryShutdown(LONG* p)
{
    assertOwnerThread();
    if (!p) return E_POINTER;
    *p = 0;
    // Savers without IVYKQueryShutdown are skipped. Every saver writes into the same *p, and the
    // loop stops at the first result other than S_OK, S_FALSE included. With no savers the answer
    // is S_OK with *p at 0.
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers) {
        auto query = saver.as<IVYKQueryShutdown>();
        if (!query) continue;
        const HRESULT hr = query->QueryShutdown(p);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT CAudioSaver::get_SystemInfo(Variant* pVal)
{
    assertOwnerThread();
    if (!pVal) return E_POINTER;
    pVal->clear();
    QStringList lines;
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers) {
        auto info = saver.as<IVYKSystemInfo>();
        Variant own;
        // A saver is skipped when it lacks the interface, fails, or returns something other than
        // an array. An empty array is skipped too, so it adds no separator.
        if (!info || FAILED(info->get_SystemInfo(&own)) || !own.isArray()) continue;
        const platform::SafeArray& array = *own.parray();
        if (array.count() == 0) continue;
        // Example: saver A gives "a1" and "a2", saver B gives "b1"; the result is "a1", "a2",
        // "\t", "b1".
        if (!lines.isEmpty()) lines << QStringLiteral("\t");
        for (LONG i = array.lowerBound(); i <= array.upperBound(); ++i) {
            Variant line;
            // An element that cannot be turned into a string is dropped, and nothing takes its
            // place.
            if (SUCCEEDED(array.getElement(i, &line)) && SUCCEEDED(line.changeType(VT_BSTR)))
                lines << line.bstrVal();
        }
    }
    // With no lines the result is an array of zero elements, not an empty variant.
    auto result = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        result->putElement(LONG(i), Variant(lines[i]));
    *pVal = Variant(std::move(result));
    return S_OK;
}

// ---- settings

HRESULT CAudioSaver::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog)
{
    assertOwnerThread();
    if (!pPropBag) return E_INVALIDARG;
    auto bag = ComPtr<IPropertyBag>(pPropBag).as<IVYKBag>();
    // The savers and the frame all read from the AudioSaver subsection. A bag without IVYKBag gets
    // a null guard, so they read from the bag as it stands. Load results are ignored, so a
    // non-null bag always gives S_OK.
    SaverSection section(bag.get());
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers)
        if (auto persist = saver.as<IPersistPropertyBag>()) persist->Load(pPropBag, pErrorLog);
    // Load builds the frame if needed, so the frame's own settings load even before SaveAudio
    // first runs.
    if (SUCCEEDED(CreateSaverFrame()))
        if (auto frame = m_saverFrame.as<IPersistPropertyBag>()) frame->Load(pPropBag, pErrorLog);
    return S_OK;
}

HRESULT CAudioSaver::Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties)
{
    assertOwnerThread();
    if (!pPropBag) return E_INVALIDARG;
    // If the bag has no IVYKBag, the flags stay VYK_SHORTCUT, which keeps the frame's settings
    // out.
    ULONG flags = VYK_SHORTCUT;
    auto bag = ComPtr<IPropertyBag>(pPropBag).as<IVYKBag>();
    SaverSection section(bag.get());
    HRESULT result = section.result();
    if (SUCCEEDED(result) && bag) result = bag->get_Flags(&flags);
    // A failure to switch the Section or to read the flags stops Save before any saver writes.
    if (FAILED(result)) return ErrorFromObject(result, bag.get());
    for (const ComPtr<IVYKSpecifyAudio>& saver : m_savers) {
        auto persist = saver.as<IPersistPropertyBag>();
        if (!persist) continue;
        const HRESULT hr = persist->Save(pPropBag, fClearDirty, fSaveAllProperties);
        // A failing saver does not stop the others. The error from the last failing saver is the
        // one returned.
        if (FAILED(hr)) result = ErrorFromObject(hr, persist.get());
    }
    // Unlike Load, Save never builds the frame. It writes frame settings only when the frame
    // exists and the bag asks for VYK_USER_SETTINGS.
    if ((flags & VYK_USER_SETTINGS) && m_saverFrame) {
        if (auto frame = m_saverFrame.as<IPersistPropertyBag>()) {
            const HRESULT hr = frame->Save(pPropBag, fClearDirty, fSaveAllProperties);
            if (FAILED(hr)) result = ErrorFromObject(hr, frame.get());
        }
    }
    return result;
}
