// The suite's component categories: every member class registers under one of these.
#pragma once

#include "platform/com/guid.h"

// "VYK Audio Source": classes that open an audio request into an audio object (answering IVYKSpecifyAudio).
inline constexpr CATID CATID_VYKAudioSource = makeGuid("{3080A1A0-82C3-11D3-A454-00104B116793}");
// "VYK Audio Browser Page": property pages the audio manager's browse frame shows.
inline constexpr CATID CATID_VYKAudioBrowserPage = makeGuid("{17054630-82C3-11D3-A454-00104B116793}");
inline constexpr const char* CATNAME_VYKAudioBrowserPage = "VYK Audio Browser Page";
// "VYK Save Audio Add-In": the savers behind the audio saver (each answers IVYKSpecifyAudio and
// IVYKSaveAudio).
inline constexpr CATID CATID_VYKSaveAudioAddIn = makeGuid("{779AFD50-D6CB-11D2-A418-00104B116793}");
inline constexpr const char* CATNAME_VYKSaveAudioAddIn = "VYK Save Audio Add-In";
