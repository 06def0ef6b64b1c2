// The audio description as a shortcut keeps it (the sub-section "Audio"): the path, then Location, Date,
// RangeStart and RangeEnd, each through the audio object's own getter or setter. The bag's steps of an audio
// object's IPersistPropertyBag around them: its settings read from a sub-section of its own, the path it
// writes and reads itself.
#pragma once

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/com_ptr.h"
#include "platform/com/persistence.h"
#include "platform/com/variant.h"

#include <QString>

#include <functional>
#include <optional>

// Writes a value to the bag; gives the result of the writing so far.
using ShortcutWrite = std::function<HRESULT(const QString& name, Variant value)>;

// Each value is asked for in its type and taken only when the bag gave that type.
std::optional<Variant> ReadBagValue(IPropertyBag* bag, const QString& name, Variant value);

// Location, Date, RangeStart and RangeEnd from the bag into the audio; a value the bag lacks or the audio
// refuses is passed over.
void LoadDescriptionAfterPath(IPropertyBag* bag, IVYKAudio& audio);

// Location, Date, RangeStart and RangeEnd from the audio through `write`, which leaves its result in hr; a
// getter or a write that fails ends the writing. hr holds the result so far.
void SaveDescriptionAfterPath(IVYKAudio& audio, HRESULT& hr, const ShortcutWrite& write);

// IPersistPropertyBag::Save of an audio object: with the bag's VYK_SHORTCUT flag (or a bag without flags),
// `writePath(write)` writes the path and what goes beside it into the sub-section "Audio", then the rest of
// the description follows. A Write that fails ends the writing, its record taken over from the bag by the
// object's ImportError.
template <class Object, class WritePath>
HRESULT SaveShortcutAudio(Object& object, IPropertyBag* bag, WritePath writePath)
{
    if (!bag) return E_INVALIDARG;
    ULONG flags = VYK_SHORTCUT;
    ComPtr<IVYKBag> vykBag;
    if (SUCCEEDED(bag->QueryInterface(IVYKBag::iid, vykBag.putVoid()))) {
        vykBag->get_Flags(&flags);
        vykBag->put_SubSection(QStringLiteral("Audio"));
    }
    HRESULT hr = S_OK;
    if (flags & VYK_SHORTCUT) {
        const ShortcutWrite write = [&](const QString& name, Variant value) {
            hr = bag->Write(name, &value);
            if (FAILED(hr)) hr = object.ImportError(hr, bag);
            return hr;
        };
        writePath(write);
        SaveDescriptionAfterPath(object, hr, write);
    }
    if (vykBag) vykBag->put_SubSection(QString());
    return hr;
}

// IPersistPropertyBag::Load of an audio object: `loadSettings` reads the sub-section `settingsSection`,
// `loadPath` the path in the sub-section "Audio", then the rest of the description is read. Values the
// bag lacks or the object refuses are passed over.
HRESULT LoadSourceBag(IPropertyBag* bag, IVYKAudio& audio, const QString& settingsSection,
                      const std::function<void()>& loadSettings, const std::function<void()>& loadPath);
