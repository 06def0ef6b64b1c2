// The class lists of the fake component library's parts.
#pragma once

#include "platform/com/module_registration.h"

#include <vector>

namespace fakes {
std::vector<platform::ModuleClass> fakeAudioSourceClasses();
std::vector<platform::ModuleClass> fakeSaverClasses();
std::vector<platform::ModuleClass> fakeBrowserPageClasses();
std::vector<platform::ModuleClass> panelFakeClasses();
std::vector<platform::ModuleClass> frameFakeClasses();
} // namespace fakes
