// A stand-in for an old component installer library: Init accepts every component file but one whose name
// holds "refused"; UnInstall succeeds.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int Init(const char* file, int mode, int flags)
{
    if (!file || mode != 1 || flags != 0) return 1;
    return std::strstr(file, "refused") ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int UnInstall()
{
    return 0;
}
