// The system's font configuration, read ahead of the first font lookup.
#pragma once

namespace platform::ui {

// Reads the system's font configuration, which the first font lookup otherwise reads on its own thread (the
// larger part of that lookup's time). Any thread, before or after the application object exists.
void loadFontConfiguration();

} // namespace platform::ui
