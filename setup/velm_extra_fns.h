// VelmExtraFns.so: the setup helper library, for an installer of the suite (no program of the suite calls
// it). Plain C exports over UTF-8 texts, each returning 1 or 0.
//
//   IsLockActive(name)      1 when a named event of that name exists (a running program holds it)
//   SetInstallEvent(keep)   1 when "VYKSetupRunning" was created or opened (manual reset, signalled); with
//                           keep 0 it is closed again at once, otherwise this process holds it until it ends
//                           (or unloads the library)
//   MoveRegistryKey(source, destination, copyOnly)
//                           copies (copyOnly != 0) or moves a key with its values and sub-keys; paths are a
//                           root name ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT"), "\"
//                           and a key path. 0 for a bad path, HKEY_USERS and HKEY_CURRENT_CONFIG (not kept
//                           here), keys that are the same or nested (in any case), a root as a move's source,
//                           and any failure of the registry; a failed move keeps its source key.
#pragma once

extern "C" {
int IsLockActive(const char* eventName);
int SetInstallEvent(int keep);
int MoveRegistryKey(const char* source, const char* destination, int copyOnly);
}

// The event that tells other programs that setup runs.
inline constexpr char kSetupRunningEvent[] = "VYKSetupRunning";
