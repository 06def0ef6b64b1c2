// The channel sliders' scale: logarithmic above unity (one octave per 64 positions, in real arithmetic, not
// four steps), linear below, and back from a gain to the position within one step.
#include "panel/player_panel_mixer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PlayerPanelGainTest, PositionsGiveTheirGains)
{
    struct Case {
        int position;
        LONG gain;
    } cases[] = {
        {0, 4096},  {1, 4052}, // an integer division would give 2048 at 1
        {32, 2896}, {64, 2048}, {128, 1024}, {255, 259}, {256, 256}, {384, 128}, {511, 1}, {512, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelMixer::GainFromPos(c.position), c.gain) << c.position;
}

TEST(PlayerPanelGainTest, GainsGiveTheirPositions)
{
    struct Case {
        LONG gain;
        int position;
    } cases[] = {{4096, 0},  {2048, 64}, {1024, 128}, {259, 255},
                 {257, 256}, {256, 256}, {100, 412},  {0, 512}};
    for (const Case& c : cases)
        EXPECT_EQ(PanelMixer::PosFromGain(c.gain), c.position) << c.gain;
}

TEST(PlayerPanelGainTest, EveryPositionComesBackWithinOneStep)
{
    for (int position = 0; position <= 512; ++position) {
        const int back = PanelMixer::PosFromGain(PanelMixer::GainFromPos(position));
        EXPECT_LE(std::abs(back - position), 1) << position;
    }
}

} // namespace
