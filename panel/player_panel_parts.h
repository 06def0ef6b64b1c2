// PanelParts: the parts of the player panel control, made with it in the order they depend on one another.
#pragma once

#include "panel/player_panel_audio.h"
#include "panel/player_panel_host.h"
#include "panel/player_panel_loader.h"
#include "panel/player_panel_mixer.h"
#include "panel/player_panel_pedals.h"
#include "panel/player_panel_range.h"
#include "panel/player_panel_settings.h"
#include "panel/player_panel_transport.h"

struct PanelParts {
    explicit PanelParts(PanelHost& host)
        : transport(host), range(host, transport), mixer(host, transport), pedals(transport),
          audio(host, transport, range, mixer), loader(host, transport, audio),
          settings(host, range, pedals, audio, loader)
    {
    }

    PanelTransport transport;
    PanelRange range;
    PanelMixer mixer;
    PanelPedals pedals;
    PanelAudio audio;
    PanelLoader loader;
    PanelSettings settings;
};
