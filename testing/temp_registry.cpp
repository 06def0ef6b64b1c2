/*
 * Points VYK_REGISTRY_DIR at this object's temporary folder for its lifetime, then restores or
 * unsets the variable; each switch drops cached hives so the registry rereads from the current
 * folder.
 */
#include "testing/temp_registry.h"

#include "platform/registry/registry_key.h"

namespace {
constexpr char kVariable[] = "VYK_REGISTRY_DIR";
}

TempRegistry::TempRegistry()
    : m_previous(qgetenv(kVariable)), m_hadPrevious(qEnvironmentVariableIsSet(kVariable))
{
    if (!m_dir.isValid())
        ADD_FAILURE() << "no temporary folder for the registry: " << m_dir.errorString().toStdString();
    qputenv(kVariable, m_dir.path().toLocal8Bit());
    platform::Registry::dropCachedHives();
}

TempRegistry::~TempRegistry()
{
    if (m_hadPrevious)
        qputenv(kVariable, m_previous);
    else
        qunsetenv(kVariable);
    platform::Registry::dropCachedHives();
}
