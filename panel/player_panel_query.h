// The interface T of a panel's object, or null (for a null object as well).
#pragma once

#include "platform/com/com_ptr.h"

namespace player_panel {

template <class T> ComPtr<T> query(IUnknown* object)
{
    ComPtr<T> out;
    if (object) object->QueryInterface(T::iid, out.putVoid());
    return out;
}

} // namespace player_panel
