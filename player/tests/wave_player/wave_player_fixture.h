// The wave player object tests' fixture: a player writing to a capture file and a fake audio object, with the
// codes the player's failures carry.
#pragma once

#include "platform/media/wave_out.h"
#include "platform/media/wave_out_backend.h"
#include "player/tests/wave_player/wave_player_test_support.h"
#include "player/wave_player.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wave_player_test {

inline constexpr HRESULT kNoAudio = HRESULT(0xE0056001);
inline constexpr HRESULT kInvalidAudio = HRESULT(0xE0056032);

class WavePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setWaveOutDeviceName("file-fast:" + dir.filePath("capture.wav").toStdString());
        ASSERT_EQ(CWavePlayer::create(player), S_OK);
        ASSERT_EQ(createFakeAudio(audio), S_OK);
    }
    void TearDown() override
    {
        player.reset();
        platform::setWaveOutDeviceName("");
    }

    IDispatch* audioDispatch() { return static_cast<IVYKError*>(audio.get()); }

    QTemporaryDir dir;
    ComPtr<CWavePlayer> player;
    ComPtr<FakeRecordedBlockAudio> audio;
};

} // namespace wave_player_test
