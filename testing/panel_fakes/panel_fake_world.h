// The world the panel fakes share (panel_fakes.h): their classes, the audio they describe, what a test
// scripts and what the fakes record, and the interface through which a test fires a fake's events.
//
// Threads: the world's mutex guards its fields; the fakes lock it for each call.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

inline constexpr CLSID CLSID_FakeWavePlayer = makeGuid("{0C9B2E41-7D31-4E59-A0F2-6B1C8D3E5A01}");
inline constexpr CLSID CLSID_FakeAudioManager = makeGuid("{0C9B2E41-7D31-4E59-A0F2-6B1C8D3E5A02}");
inline constexpr CLSID CLSID_FakeAudioSaver = makeGuid("{0C9B2E41-7D31-4E59-A0F2-6B1C8D3E5A03}");
inline constexpr CLSID CLSID_FakeAudio = makeGuid("{0C9B2E41-7D31-4E59-A0F2-6B1C8D3E5A04}");
inline constexpr const char* fakeAudioProgId = "VYK.FakeAudio";
// The class registered under the disk source's ProgID "VYK.OpenFromDisk"; audio of a spec with diskClass
// answers it from IPersist::GetClassID.
inline constexpr CLSID CLSID_FakeDiskAudio = makeGuid("{0C9B2E41-7D31-4E59-A0F2-6B1C8D3E5A05}");

// An audio object's description and behaviour.
struct FakeAudioSpec {
    QString path = QStringLiteral("/store/North");
    QString location = QStringLiteral("North");
    DATE date = 45000.0; // a day; AudioStart is its midnight
    bool store = true;
    QString displayName = QStringLiteral("North on a day");
    LONG length = 60000; // milliseconds
    bool rangeAvailable = true;
    HRESULT openResult = S_OK;
    bool diskClass = false; // of the disk source's class (see CLSID_FakeDiskAudio)
    // Breaks of the clock: at position b the time moves on by the given milliseconds from position b - 1
    // (elsewhere by one per millisecond). Times inside a gap convert to the position after it.
    std::map<LONG, LONG> timeSteps;
};

// A fake object whose events a test fires (arguments in natural order).
struct IVykFakeEventSource : IUnknown {
    VYK_DECLARE_IID("7A3C1E55-2B4D-4F61-9C8E-0D1F2A3B4C5D")
    virtual HRESULT FireTestEvent(DISPID dispid, std::vector<Variant> args) = 0;
};

struct FakeWorldState {
    QStringList calls; // "player.Pause", "audio.UnloadAudio /store/North", "manager.BrowseAudio", ...

    // Creation of each class: the factory's answer.
    HRESULT playerCreateResult = S_OK;
    HRESULT managerCreateResult = S_OK;
    HRESULT saverCreateResult = S_OK;

    // The player.
    LONG masterVolume = 127;
    std::array<LONG, 4> channelVolumes{256, 256, 256, 256};
    float playSpeed = 1.0f;
    HRESULT playerVolumeResult = S_OK; // MasterVolume, ChannelVolume, PlaySpeed puts (kept only on S_OK)
    SHORT outputChannels = 2;
    SHORT inputChannels = 2;
    SHORT playState = 0;
    LONG playTime = 0;
    HRESULT playerAudioPutResult = S_OK; // put Audio with an object
    HRESULT playerSeekResult = S_OK;
    HRESULT playerTransportResult = S_OK; // Play, Pause, Rewind, FastForward (the state changes only on S_OK)
    IVykFakeEventSource* player = nullptr; // the live player, if any

    // The manager: what get_Audio finds (the description put before it), and the browse answers in order
    // (an audio, or a failure); without answers a browse is cancelled.
    std::optional<FakeAudioSpec> managerFinds;
    HRESULT managerFindFailure = S_OK; // used when managerFinds is empty
    // When not empty, what each get_Audio finds in turn (before managerFinds).
    std::deque<FakeAudioSpec> managerFindsInTurn;
    // Run once by the next get_Audio while it searches, as the searching window pumps the events. As the
    // real manager, get_Audio answers not found when the description changed meanwhile, and empties the
    // description when it ends.
    std::function<void()> whileSearching;
    std::deque<std::pair<HRESULT, FakeAudioSpec>> browseAnswers;
    // Run once by the next BrowseAudio while its frame waits for the user: a modal dialog stands for the
    // frame while it runs.
    std::function<void()> whileBrowsing;
    QString managerLocation;
    DATE managerDate = 0;

    // The audio objects.
    FakeAudioSpec created; // what an audio made by ProgID describes
    HRESULT audioSetRangePositionsResult =
        S_OK; // every range setter; on S_OK a changed range fires RangeChanged
    HRESULT audioPositionToTimeResult = S_OK;
    std::vector<IVykFakeEventSource*> audios; // live ones, in creation order

    // The saver.
    int saves = 0;
    // Run once by the next SaveAudio while its frame waits for the user, as whileBrowsing.
    std::function<void()> whileSaving;

    // Services of the player, manager, saver and audio objects, by name ("player", "manager", "saver",
    // "audio"). IPersistPropertyBag Load and Save are recorded as "<name>.Load <place>"
    // ("Section|SubSection", or "plain" for a bag without IVYKBag) and answer the scripted failure, whose
    // record (IVYKError) reads
    // "<name> failed"; QueryShutdown is recorded as "<name>.QueryShutdown"; system information is answered
    // only for names with lines.
    std::map<QString, HRESULT> persistFailures;
    std::map<QString, HRESULT> shutdownAnswers;
    std::map<QString, QStringList> systemInfoLines;
    // The manager's search paths, and a failure every member of IVYKSearchPaths answers.
    QStringList searchPaths;
    HRESULT searchPathsFailure = S_OK;
};

struct FakeWorld : FakeWorldState {
    std::mutex mutex;

    // Back to a fresh world; call while no fake object lives.
    void reset()
    {
        std::lock_guard lock(mutex);
        static_cast<FakeWorldState&>(*this) = FakeWorldState();
    }

    bool called(const QString& call)
    {
        std::lock_guard lock(mutex);
        return calls.contains(call);
    }
    qsizetype count(const QString& call)
    {
        std::lock_guard lock(mutex);
        return calls.count(call);
    }
};
