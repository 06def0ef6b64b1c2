// CAudioSaver ("VYK.AudioSaver.1"): every class of the category "VYK Save Audio Add-In" behind one object.
// SaveAudio shows the savers' own pages in a button-less property frame; Save hands the job to the first
// saver that accepts Path and Location and relays that saver's _DVYKSaveEvents to this object's clients;
// SaveAsShortcut writes the audio's description as a ".vyk" file; volumes, shutdown queries, settings and
// system information go to every saver.
//
// States: idle (no active saver) -> saving (from just before the accepting saver's Save is called) -> idle
// on its relayed SaveComplete or SaveAborted, or when its Save fails.
//
// Threads: apartment-threaded; every method and every relayed event runs on the thread that made the object
// (asserted). Savers are free-threaded and fire from their workers; the connection point delivers to this
// object's sink on its own thread, also while that thread waits inside a saver's Save or Stop, and the relay
// fires the clients there, synchronously.
#pragma once

#include "dialogs/audio_manager_codes.h"
#include "dialogs/audio_saver_codes.h"
#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_player.h"
#include "interfaces/vyk_services.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_points.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "shared/errors/vyk_error_impl.h"

#include <QString>
#include <array>
#include <vector>

class QThread;
class CSaverEventSink;

class CAudioSaver
    : public platform::ComObject<
          CAudioSaver, platform::DispatchImpl<CAudioSaver, DVYKAudioSaver>,
          platform::SupportErrorInfo<IVYKAudioSaver>, IPersistPropertyBag,
          platform::SecondaryDispatch<CAudioSaver, IVYKAudioSaver, &VYKAudioSaverDispatchTable<CAudioSaver>>,
          IVYKErrorImpl<CAudioSaver>,
          platform::SecondaryDispatch<CAudioSaver, IVYKSaveAudio, &VYKSaveAudioDispatchTable<CAudioSaver>>,
          platform::SecondaryDispatch<CAudioSaver, IVYKSpecifyAudio,
                                      &VYKSpecifyAudioDispatchTable<CAudioSaver>>,
          platform::ConnectionPointContainer,
          platform::SecondaryDispatch<CAudioSaver, IVYKVolume, &VYKVolumeDispatchTable<CAudioSaver>>,
          platform::SecondaryDispatch<CAudioSaver, IVYKQueryShutdown,
                                      &VYKQueryShutdownDispatchTable<CAudioSaver>>,
          platform::SecondaryDispatch<CAudioSaver, IVYKSystemInfo,
                                      &VYKSystemInfoDispatchTable<CAudioSaver>>> {
public:
    static constexpr CLSID clsid = CLSID_AudioSaver;
    static constexpr UINT errorHelpFile = IDS_PLAYBACK_HELP_FILE;

    CAudioSaver();
    ~CAudioSaver() override;
    HRESULT finalConstruct();
    void finalRelease();

    static const platform::DispatchTable& dispatchTable()
    {
        return DVYKAudioSaverDispatchTable<CAudioSaver>();
    }

    // IVYKAudioSaver
    HRESULT SaveAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch* pAudio) override;

    // IVYKSaveAudio
    HRESULT put_Path(const QString& newVal) override;
    HRESULT get_Path(QString* pVal) override;
    HRESULT put_Location(const QString& newVal) override;
    HRESULT get_Location(QString* pVal) override;
    HRESULT Save() override;
    HRESULT Stop() override;
    HRESULT get_Progress(SHORT* pVal) override;

    // IVYKSpecifyAudio: a null audio is ignored.
    HRESULT put_Audio(IDispatch* newVal) override;
    HRESULT get_Audio(IDispatch** pVal) override;

    // IVYKVolume: passed to every saver; stored when they all took it.
    HRESULT get_MasterVolume(LONG* pVal) override;
    HRESULT put_MasterVolume(LONG newVal) override;
    HRESULT get_ChannelVolume(SHORT nChannel, LONG* pVal) override;
    HRESULT put_ChannelVolume(SHORT nChannel, LONG newVal) override;

    // DVYKAudioSaver
    HRESULT SaveAsShortcut(QString* pVal) override;

    // IVYKQueryShutdown: the first saver's answer that is not S_OK.
    HRESULT QueryShutdown(LONG* p) override;
    // IVYKSystemInfo: the savers' lines, a "\t" line between two savers'.
    HRESULT get_SystemInfo(Variant* pVal) override;

    // IPersistPropertyBag
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // The relay of the active saver's events (the sink's handlers).
    void OnSaveStarted();
    void OnSaveAborted();
    void OnSaveComplete();
    void OnSaveProgress(SHORT percent);
    void OnSaveError(LONG error, const QString& description, const QString& helpFile, LONG helpContext);

    bool isSaving() const { return bool(m_activeSaver); }
    int saverCount() const { return int(m_savers.size()); }

private:
    static constexpr DWORD kNotConnected = 0xFEFEFEFE;
    static constexpr int kChannels = 4;

    void assertOwnerThread() const;
    void CreateSavers();
    HRESULT CreateSaverFrame();
    HRESULT TrySaver(IVYKSpecifyAudio* saver);
    HRESULT ConnectSink(IVYKSaveAudio* saver);
    void DisconnectSink();
    // Disconnects from the active saver, takes its audio away and clears it.
    void EndActiveSave();
    template <class Call> HRESULT PassVolume(Call&& call);

    QThread* m_owner = nullptr;
    platform::ConnectionPoint& m_events;
    ComPtr<CSaverEventSink> m_sink;
    DWORD m_sinkCookie = kNotConnected;
    ComPtr<IConnectionPoint> m_sinkPoint;
    ComPtr<IVYKPropertyFrame> m_saverFrame;
    std::vector<ComPtr<IVYKSpecifyAudio>> m_savers;
    QString m_path;
    QString m_location;
    ComPtr<IDispatch> m_audio;
    ComPtr<IVYKSaveAudio> m_activeSaver;
    std::array<LONG, kChannels> m_channelVolumes{-1, -1, -1, -1};
    LONG m_masterVolume = -1;
};
