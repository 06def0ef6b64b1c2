// AudioSourceComObject: the COM face of an audio object over a store reader. IVYKAudioInfo (with IVYKAudio)
// is its dispatch; IVYKProvideAudio, IVYKAudioFiles, the object's own option interfaces (`Options`),
// IPersistPropertyBag, the clone factory, IVYKSystemInfo, its error records and the _DVYKAudioEvents
// connection point follow.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_services.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/persistence.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/events/async_events.h"
#include "shared/events/vyk_audio_events.h"

template <class T, class... Options>
using AudioSourceComObject = platform::ComObject<
    T, platform::DispatchImpl<T, IVYKAudioInfo>, IVYKProvideAudio,
    platform::SecondaryDispatch<T, IVYKAudioFiles, &VYKAudioFilesDispatchTable<T>>, Options...,
    IPersistPropertyBag, IClassFactory,
    platform::SecondaryDispatch<T, IVYKSystemInfo, &VYKSystemInfoDispatchTable<T>>, IVYKErrorImpl<T>,
    AsyncConnectionPointContainer,
    platform::SupportErrorInfo<IVYKAudioInfo, IVYKProvideAudio, IVYKAudioFiles, IVYKAudio>>;
