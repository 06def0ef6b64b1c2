// The keys of the volume, speed and channel controls: nothing until those controls are built.
#include "panel/player_panel_ctrl.h"

void CVykPlayerPanelCtrl::OnVolumeCommand(UINT) {}
