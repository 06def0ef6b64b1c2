// The default recordings folder of the suite's recorder, from the machine settings: "Products" under
// Software\VYK\VYK Velm\2.0 (bit 1: the recorder is installed), then "Default location path" under its
// RecorderPanel\Recorder section, read through "VYK.RegistryBag".
//
// Thread rule: any apartment thread (it creates a bag).
#pragma once

#include <QString>

// The folder without trailing separators; empty when the recorder is not installed or anything fails.
QString GetRecorderLocationPath();
