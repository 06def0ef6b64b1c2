// PanelLoader: how the player panel finds, opens and saves audio. LoadAudio and the AudioSource property,
// the Open command through the audio manager's browse frame, the audio a settings bag names, the Save
// command through the audio saver, and the manager and saver themselves (made by ProgID on first use, given
// the remembered registry bags).
//
// One request at a time: a search, a browse frame, a question and a save dialog all run the event loop, and
// a LoadAudio may arrive inside it (a second start's link). Such a request waits its turn and is served from
// the event loop once the one in progress has ended, in the order they came; its failure is shown, as
// nobody waits for its result. So the manager's description serves one request at a time.
//
// An opening (a request's, a bag's, the browse frame's) may wait on a server: meanwhile the message line says
// which, the window repaints, and Stop or Escape ends the wait (the current audio stays, and the request
// fails with the cancel, which nobody is shown).
//
// Threads: the UI thread only (asserted).
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/kernel/user_wait.h"

#include <QObject>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

class PanelAudio;
class QEvent;
class PanelHost;
class PanelTransport;

class PanelLoader {
public:
    PanelLoader(PanelHost& host, PanelTransport& transport, PanelAudio& audio);
    ~PanelLoader();

    // The LoadAudio member: the current audio's range reset, else the audio the manager finds (browsing when
    // asked to and it is not found). Arguments are checked at once; a request that arrives while another
    // is served is queued and answers S_OK.
    HRESULT LoadAudio(const QString& path, const QString& location, DATE date);
    // The AudioSource property: a copy of the current audio; a copy of another becomes current (one of the
    // current audio changes only the range).
    HRESULT GetAudioSource(IDispatch** pVal);
    HRESULT PutAudioSource(IDispatch* newVal);
    // The Open and Save commands of the face.
    void OnOpenCommand();
    void OnSaveAudio();
    // After the manager loaded a bag: the audio it names becomes current, its range applied.
    void LoadAudioFromBag();

    bool BrowseIfNotFound() const { return m_browseIfNotFound; }
    void SetBrowseIfNotFound(bool on) { m_browseIfNotFound = on; }
    bool PlayOnLoad() const { return m_playOnLoad; }
    void SetPlayOnLoad(bool on) { m_playOnLoad = on; }

    // The manager and the saver, made when missing (a failure is recorded and raised).
    HRESULT GetAudioManager();
    HRESULT GetAudioSaver();
    IVYKBrowseAudio* Manager() const { return m_manager.get(); }
    IVYKAudioSaver* Saver() const { return m_saver.get(); }
    // Keeps a copy of a registry bag for the manager or saver made later.
    void RememberRegistryBag(IVYKRegistryBag* bag);
    // The face goes: the manager and the saver with it, and the waiting requests.
    void Release();
    // Ends the wait of an opening under way on a server (Stop, Escape); nothing without one.
    void CancelOpening();

private:
    struct Request {
        QString path;
        QString location;
        DATE date = 0;
    };
    // Marks a request served for the length of a scope; the waiting ones are scheduled at its end.
    class Serving;
    // The user's wait around an opening (platform/kernel/user_wait.h) for the length of a scope: the message
    // line says which server it waits for; Stop (its button or key) and Escape on the panel's window end it,
    // and other input meanwhile is dropped.
    class Opening;
    bool AdmitWhileOpening(QObject* target, QEvent* event);

    HRESULT ServeLoad(const Request& request);
    void ScheduleWaiting();
    void ServeNextWaiting();
    HRESULT BrowseForAudio();
    bool AskToBrowse(const QString& location, DATE date);
    void PlayWhenLoaded();
    void ApplyRange(std::optional<DATE> start, std::optional<DATE> end);
    HRESULT CloneAudio(IVYKAudioInfo* audio, ComPtr<IDispatch>& copy);
    // Loads the remembered bags into a manager or saver just made; empties the list once both exist.
    void HandRememberedBags(IUnknown* child);

    PanelHost& m_host;
    PanelTransport& m_transport;
    PanelAudio& m_audio;
    ComPtr<IVYKBrowseAudio> m_manager;
    ComPtr<IVYKAudioSaver> m_saver;
    std::vector<ComPtr<IPropertyBag>>
        m_rememberedBags; // copies of registry bags for a later manager or saver
    bool m_browseIfNotFound = false;
    bool m_playOnLoad = true;
    int m_serving = 0;                       // requests in progress (nested within one another's own steps)
    platform::UserWait* m_opening = nullptr; // the innermost opening's wait
    std::deque<Request> m_waiting;           // requests that came meanwhile, in order
    QObject m_postTarget;                    // a scheduled turn dies with the loader
};
