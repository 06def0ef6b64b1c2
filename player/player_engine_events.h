// What CPlayerEngine reports to its owner: its events, and the failure of the last member called on a thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"

#include <QString>

// What the engine reports; called on the engine's threads and the members' threads, one at a time under
// the fire-order lock, never under the state mutex. Handlers must not call back into the engine.
class IPlayerEngineEvents {
public:
    virtual ~IPlayerEngineEvents() = default;
    virtual void PlayStarted() {}
    virtual void RewindStarted() {}
    virtual void FastForwardStarted() {}
    virtual void PlayStopped() {}
    virtual void PlayPaused() {}
    virtual void PlayPosition(LONG) {}
    virtual void NumberOfChannelsChanged(SHORT) {}
    virtual void AudioStatisticsChanged(const platform::SafeArray&) {}
    virtual void VolumeChanged(LONG) {}
    virtual void ChannelVolumeChanged(SHORT /*channel*/, LONG /*volume*/) {}
    virtual void PlaybackSpeedChanged(float) {}
    virtual void PlayBackModeChanged(SHORT) {}
    virtual void PlayerError(HRESULT, const QString& /*description*/, const QString& /*helpFile*/, DWORD) {}
};

// The failure of the last engine member called on this thread. fromSource: the source failed, and its own
// error record (IVYKError) describes it; otherwise description is the engine's text (may be empty).
struct PlayerMemberFailure {
    HRESULT code = S_OK;
    QString description;
    bool fromSource = false;
};
