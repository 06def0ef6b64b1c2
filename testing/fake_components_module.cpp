// The entry points of VykTestFakes: every fake class of testing/fake_components.h.
#include "testing/fake_components.h"
#include "testing/fake_components_internal.h"

#include "platform/com/module_exports.h"

namespace {

std::span<const platform::ModuleClass> moduleClasses()
{
    static const std::vector<platform::ModuleClass> classes = [] {
        std::vector<platform::ModuleClass> all = fakes::fakeAudioSourceClasses();
        for (auto more : {fakes::fakeSaverClasses(), fakes::fakeBrowserPageClasses()})
            for (platform::ModuleClass& entry : more)
                all.push_back(std::move(entry));
        return all;
    }();
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)

namespace fakes {

HRESULT registerFakeComponents()
{
    return platform::registerModuleClasses(moduleClasses(), platform::thisModulePath());
}

} // namespace fakes
