// The base of the tests' fake audio objects: every member of IVYKAudio and IVYKAudioInfo fails with
// E_NOTIMPL, and a fake overrides the members it plays a part in. List it in place of IVYKAudioInfo, e.g.
// platform::DispatchImpl<FakeX, FakeAudioInfoBase>; QueryInterface finds it as IVYKAudioInfo. Header only:
// link vyk_interfaces.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/face.h"

class FakeAudioInfoBase : public IVYKAudioInfo {
public:
    VYK_FACE_NOT_IMPLEMENTED(IVYKAudio)
    VYK_FACE_NOT_IMPLEMENTED(IVYKAudioInfo)
};
