// VykUninstall.so: the uninstall library that the uninstall program reads, answering from the record of an
// installation (setup/uninstall_record.h). Plain C exports over UTF-8 texts. Each Read call fills its
// 260-byte buffers with the entry at index of the version's list and returns kUninstallEntry; past the end
// (or without a record for the version) it returns kUninstallEnd and leaves the buffers empty. An entry
// longer than a buffer is never cut: kUninstallEntryTooLong with empty buffers (the install writes none).
#pragma once

extern "C" {
int ReadProductsInstalled(char* name, char* secondText, const char* version, int index);
// valuePath: key path and value name joined by "\"; root: "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
int ReadUninstallRegistryValue(char* valuePath, char* root, const char* version, int index);
// roots: the root names the key is deleted under, separated by ", ".
int ReadUninstallRegistryKey(char* keyPath, char* roots, const char* version, int index);
// unregister: 1 when the file is to be unregistered before it is deleted (component libraries by regsvr,
// the programs by their "-UnregServer").
int ReadUninstallFile(char* path, int* unregister, const char* version, int index);
int ReadUninstallFolder(char* folder, const char* version, int index);
int ReadUninstallComponents(char* name, char* file, const char* version, int index);
// Deletes a key with everything below it: a root name, "\" and the key path. 1 when it was deleted; 0 for a
// bad path, a root itself, or a key that could not be deleted.
int DeleteRegistryKey(const char* fullKeyPath);
}

inline constexpr int kUninstallBufferBytes = 260;
inline constexpr int kUninstallEntry = 1;
inline constexpr int kUninstallEnd = 0;
inline constexpr int kUninstallEntryTooLong = -1;
inline constexpr int kUninstallBadArguments = -2;
