// What the connection's files share of its object table (remote_objects.cpp).
#pragma once

#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"

#include <memory>

namespace platform::remote {

// Releases `object` on its own apartment (here when it has ended or is this thread's).
void releaseOn(const std::shared_ptr<Apartment>& apartment, ComPtr<IUnknown> object);

} // namespace platform::remote
