// Writes values into HKEY_CURRENT_USER\Software\Concurrent from a process of its own, so that tests can
// run several writers on one hive at once. Arguments: a name prefix and a count; value "<prefix><n>"
// gets the DWORD n. Exits 0 when every write succeeded.
#include "platform/registry/registry_key.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: registry_test_writer PREFIX COUNT\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int n = 0; n < count; ++n) {
        // A fresh handle each time, as settings code opens its key for every value.
        platform::RegistryKey key;
        LONG rc = key.create(HKEY_CURRENT_USER, QStringLiteral("Software\\Concurrent"));
        if (rc == ERROR_SUCCESS)
            rc = key.setValue(prefix + QString::number(n), platform::RegistryValue::fromDword(DWORD(n)));
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "write %d failed with %d\n", n, int(rc));
            return 1;
        }
    }
    return 0;
}
