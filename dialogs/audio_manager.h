// CAudioManager ("VYK.AudioManager.1"): turns an audio request (Path, or Location and Date, with an
// optional range) into an opened audio object by trying every class of the category "VYK Audio Source";
// searches the search paths (each P, then P/YYYYMMDD/Location) with the "Searching for Audio" window when
// the audio is not where the audio request says; runs the browse frame of the "VYK Audio Browser Page"
// pages; keeps the search paths in the machine settings.
//
// The audio request is used once: every open attempt, successful or not, clears it. The logon that goes with
// its Path (an FTP day's password) travels beside it, enciphered, and never through a getter (IVYKPathLogon).
//
// Threads: apartment-threaded; every method runs on the thread that made the object (asserted). The audio
// sources are called directly or through their proxies; the search keeps the Searching window alive by
// running its events between attempts.
#pragma once

#include "dialogs/audio_manager_codes.h"
#include "dialogs/search_paths.h"
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "shared/errors/vyk_error_impl.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QThread;

// The search paths' settings: Section below HKEY_LOCAL_MACHINE, values "Path01", "Path02", ...
inline constexpr char kSearchPathSection[] = "Software\\VYK\\VYK Velm\\2.0\\PlayerPanel\\AudioManager";

// The classes of a category in the order the categories manager lists them; none when it cannot be asked.
HRESULT EnumCategoryClasses(REFGUID catid, std::vector<CLSID>& classes);

class CAudioManager
    : public platform::ComObject<
          CAudioManager, platform::DispatchImpl<CAudioManager, DVYKAudioManager>,
          platform::SupportErrorInfo<IVYKBrowseAudio, IVYKAudio, IVYKSpecifyAudio, IVYKDialog>,
          ISpecifyPropertyPages, IPersistPropertyBag,
          platform::SecondaryDispatch<CAudioManager, IVYKDialog, &VYKDialogDispatchTable<CAudioManager>>,
          platform::SecondaryDispatch<CAudioManager, IVYKBrowseAudio,
                                      &VYKBrowseAudioDispatchTable<CAudioManager>>,
          platform::SecondaryDispatch<CAudioManager, IVYKAudio, &VYKAudioDispatchTable<CAudioManager>>,
          platform::SecondaryDispatch<CAudioManager, IVYKQueryShutdown,
                                      &VYKQueryShutdownDispatchTable<CAudioManager>>,
          platform::SecondaryDispatch<CAudioManager, IVYKSpecifyAudio,
                                      &VYKSpecifyAudioDispatchTable<CAudioManager>>,
          platform::SecondaryDispatch<CAudioManager, IVYKSystemInfo,
                                      &VYKSystemInfoDispatchTable<CAudioManager>>,
          IVYKErrorImpl<CAudioManager>,
          platform::SecondaryDispatch<CAudioManager, IVYKSearchPaths,
                                      &VYKSearchPathsDispatchTable<CAudioManager>>,
          IVYKPathLogon> {
public:
    static constexpr CLSID clsid = CLSID_AudioManager;
    static constexpr UINT errorHelpFile = IDS_PLAYBACK_HELP_FILE;

    CAudioManager();
    ~CAudioManager() override;
    HRESULT finalConstruct();
    void finalRelease();

    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKAudioManagerDispatchTable<CAudioManager>();
    }

    // IVYKAudio (DVYKAudioManager reaches Path, Location and Date)
    HRESULT put_Path(const QString& newVal) override;
    HRESULT get_Path(QString* pVal) override;
    HRESULT put_Location(const QString& newVal) override;
    HRESULT get_Location(QString* pVal) override;
    HRESULT put_Date(DATE newVal) override;
    HRESULT get_Date(DATE* pVal) override;
    HRESULT get_RangeStart(DATE* pVal) override;
    HRESULT put_RangeStart(DATE newVal) override;
    HRESULT get_RangeEnd(DATE* pVal) override;
    HRESULT put_RangeEnd(DATE newVal) override;

    // IVYKPathLogon: the logon of the request's Path, kept enciphered as it came (from a shortcut's
    // "Password" or from the object the request was copied from) and handed only to the source that opens
    // that Path; another Path drops it.
    HRESULT HandPathLogon(IVYKPathLogon* target) override;
    HRESULT TakePathLogon(const QString& enciphered) override;

    // IVYKSpecifyAudio
    HRESULT put_Audio(IDispatch* newVal) override;
    HRESULT get_Audio(IDispatch** pVal) override;

    // IVYKBrowseAudio
    HRESULT BrowseAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch** ppAudio) override;

    // IVYKDialog: only DoModal, the browse dialog.
    HRESULT get_Visible(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Visible(LONG) override { return E_NOTIMPL; }
    HRESULT get_Parent(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Parent(LONG) override { return E_NOTIMPL; }
    HRESULT get_Width(SHORT*) override { return E_NOTIMPL; }
    HRESULT put_Width(SHORT) override { return E_NOTIMPL; }
    HRESULT get_Height(SHORT*) override { return E_NOTIMPL; }
    HRESULT put_Height(SHORT) override { return E_NOTIMPL; }
    HRESULT get_PositionX(SHORT*) override { return E_NOTIMPL; }
    HRESULT put_PositionX(SHORT) override { return E_NOTIMPL; }
    HRESULT get_PositionY(SHORT*) override { return E_NOTIMPL; }
    HRESULT put_PositionY(SHORT) override { return E_NOTIMPL; }
    HRESULT get_Title(QString*) override { return E_NOTIMPL; }
    HRESULT put_Title(const QString&) override { return E_NOTIMPL; }
    HRESULT get_ReturnCode(LONG*) override { return E_NOTIMPL; }
    HRESULT Show() override { return E_NOTIMPL; }
    HRESULT Hide() override { return E_NOTIMPL; }
    HRESULT Move(SHORT, SHORT) override { return E_NOTIMPL; }
    HRESULT Resize(SHORT, SHORT) override { return E_NOTIMPL; }
    HRESULT DoModal(LONG hwndParent, SHORT x, SHORT y, const QString& Title, LONG* pReturnCode) override;

    // IVYKSearchPaths (DVYKAudioManager reaches _NewEnum)
    HRESULT get__NewEnum(IUnknown** ppUnk) override;
    HRESULT get_Item(const Variant& Index, QString* Path) override;
    HRESULT get_Count(LONG* pVal) override;
    HRESULT Append(const QString& Path) override;
    HRESULT Insert(SHORT Index, const QString& Path) override;
    HRESULT Remove(const QString& Path) override;
    HRESULT Clear() override;
    HRESULT Load() override;
    HRESULT Save() override;

    // ISpecifyPropertyPages: the search paths page.
    HRESULT GetPages(CAUUID* pPages) override;

    // IVYKSystemInfo: the browse frame's lines (its pages').
    HRESULT get_SystemInfo(Variant* pVal) override;

    // IVYKQueryShutdown: never refuses.
    HRESULT QueryShutdown(LONG*) override { return S_OK; }

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // The search paths as listed now (the enumerator reads them live).
    const dialogs::SearchPathList& searchPaths() const { return m_searchPaths; }
    // The number of settings bags the audio sources load from (one per distinct key).
    int rememberedBagCount() const { return int(m_rememberedBags.size()); }

private:
    // A date value with status: a put makes it valid; a reset makes it null and keeps the number.
    struct DateValue {
        DATE value = 0;
        bool valid = false;
        void set(DATE v)
        {
            value = v;
            valid = true;
        }
    };
    // An audio source class with the path schemes it names (none named: it is tried for every path).
    struct AudioSource {
        CLSID clsid;
        QStringList schemes;
    };
    struct RememberedBag {
        LONG baseKey = 0;
        QString section;
        QString subSection;
        ComPtr<IPropertyBag> bag;
    };

    void assertOwnerThread() const;
    HRESULT ValidateSpecification();
    HRESULT PutRange(DateValue& target, DATE value, bool isStart);
    void ForgetRange();
    void ResetSpecification();
    HRESULT CopySpecification(IVYKAudio* source);
    HRESULT LoadSpecification(IPropertyBag* bag);
    HRESULT OpenSpecifiedAudio(IDispatch** ppAudio, bool search);
    HRESULT SearchForAudio(ComPtr<IVYKAudioInfo>& opened);
    HRESULT TryAudioSources(const QString& path, ComPtr<IVYKAudioInfo>* opened);
    HRESULT TryEachSource(const std::vector<CLSID>& classes, const QString& path, HRESULT hr,
                          ComPtr<IVYKAudioInfo>& object);
    HRESULT OpenAudioFromPath(const QString& path, IVYKAudioInfo* object);
    HRESULT OpenSearchPathBag();
    HRESULT BrowseFrame();
    // The remembered copy of the bag's key (made now when it is new); null when no copy could be made.
    ComPtr<IPropertyBag> RememberBag(IVYKRegistryBag* bag);

    QThread* m_owner = nullptr;
    ComPtr<IVYKPropertyFrame> m_browseFrame;
    // The settings the browse frame loads when it is made: the copy of the last settings bag loaded before.
    ComPtr<IPropertyBag> m_browseFrameSettings;
    QString m_path;
    QString m_pathLogon; // enciphered; goes with m_path
    QString m_location;
    DateValue m_date;
    DateValue m_rangeStart;
    DateValue m_rangeEnd;
    ComPtr<IPropertyBag> m_searchPathBag;
    dialogs::SearchPathList m_searchPaths;
    std::vector<AudioSource> m_audioSources;
    std::vector<RememberedBag> m_rememberedBags;
};
