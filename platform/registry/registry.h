// The registry and INI profile stand-ins: include this for RegistryKey, RegistryValue and IniFile.
#pragma once

#include "platform/registry/ini_file.h"
#include "platform/registry/registry_key.h"
#include "platform/registry/registry_value.h"
