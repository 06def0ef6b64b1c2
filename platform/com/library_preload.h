// Component libraries loaded ahead of their first activation (served by activation.cpp's library table).
#pragma once

#include <QString>

namespace platform {

// Loads the library that serves the class of `progId` (ProgID or "{clsid}" text) in process ahead of its
// first activation, so that its loading and its start-up code run on the calling thread (any) instead of the
// activating one. Nothing for a class without such a library; the library is freed as usual once idle.
void preloadComponentLibrary(const QString& progId);

} // namespace platform
