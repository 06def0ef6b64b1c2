// The entry points of VykTestFakes: activation finds every fake class of the library here; each group
// registers on its own.
#include "testing/fake_components.h"
#include "testing/fake_components_internal.h"

#include "platform/com/module_exports.h"

namespace {

std::vector<platform::ModuleClass> joined(std::initializer_list<std::vector<platform::ModuleClass>> lists)
{
    std::vector<platform::ModuleClass> all;
    for (const std::vector<platform::ModuleClass>& list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

// The classes found by category (testing/fake_components.h).
const std::vector<platform::ModuleClass>& categoryClasses()
{
    static const std::vector<platform::ModuleClass> classes =
        joined({fakes::fakeAudioSourceClasses(), fakes::fakeSaverClasses(), fakes::fakeBrowserPageClasses()});
    return classes;
}

std::span<const platform::ModuleClass> moduleClasses()
{
    static const std::vector<platform::ModuleClass> classes =
        joined({categoryClasses(), fakes::panelFakeClasses(), fakes::frameFakeClasses()});
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)

namespace fakes {

HRESULT registerFakeComponents()
{
    return platform::registerModuleClasses(categoryClasses(), platform::thisModulePath());
}

} // namespace fakes
