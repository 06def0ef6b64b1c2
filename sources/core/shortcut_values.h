// The audio description as a shortcut keeps it (the sub-section "Audio"): the path, then Location, Date,
// RangeStart and RangeEnd, each through the audio object's own getter or setter.
#pragma once

#include "interfaces/vyk_audio.h"
#include "platform/com/persistence.h"
#include "platform/com/variant.h"

#include <QString>

#include <functional>
#include <optional>

// Each value is asked for in its type and taken only when the bag gave that type.
std::optional<Variant> ReadBagValue(IPropertyBag* bag, const QString& name, Variant value);

// Location, Date, RangeStart and RangeEnd from the bag into the audio; a value the bag lacks or the audio
// refuses is passed over.
void LoadDescriptionAfterPath(IPropertyBag* bag, IVYKAudio& audio);

// Location, Date, RangeStart and RangeEnd from the audio through `write`, which leaves its result in hr; a
// getter or a write that fails ends the writing. hr holds the result so far.
void SaveDescriptionAfterPath(IVYKAudio& audio, HRESULT& hr,
                              const std::function<void(const QString& name, Variant value)>& write);
