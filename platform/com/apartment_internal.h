// What the component runtime's own parts share about apartments.
#pragma once

namespace platform {
class Apartment;
}

namespace platform::detail {

// Called on an STA's thread as it ends, after its queued calls have failed and its proxied objects were
// released: what other processes hold of its objects is released too. Set once, by the remote connections.
using ApartmentEndHook = void (*)(Apartment& ending);
void setApartmentEndHook(ApartmentEndHook hook);

} // namespace platform::detail
