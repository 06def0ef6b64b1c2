// A child program of the sanitizer report tests: makes the fault its argument names, which the sanitizers it
// was built with report ("use-after-free", "leak": AddressSanitizer; "undefined": UndefinedBehaviorSanitizer;
// "race": ThreadSanitizer), or none ("none"), and ends.
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int* volatile g_kept = nullptr; // through a volatile: no compiler sees the fault coming
volatile int g_read = 0;
int g_shared = 0;

void readFreedMemory()
{
    g_kept = new int[4]{1, 2, 3, 4};
    delete[] g_kept;
    g_read = g_kept[1];
}

void leak()
{
    g_kept = new int[16];
    g_kept = nullptr;
}

void overflow()
{
    volatile int largest = INT_MAX;
    g_read = largest + 1;
}

void race()
{
    std::thread other([] { ++g_shared; });
    ++g_shared;
    other.join();
}

} // namespace

int main(int argc, char** argv)
{
    const char* fault = argc > 1 ? argv[1] : "";
    if (std::strcmp(fault, "use-after-free") == 0)
        readFreedMemory();
    else if (std::strcmp(fault, "leak") == 0)
        leak();
    else if (std::strcmp(fault, "undefined") == 0)
        overflow();
    else if (std::strcmp(fault, "race") == 0)
        race();
    else if (std::strcmp(fault, "none") != 0) {
        std::fprintf(stderr, "usage: %s use-after-free|leak|undefined|race|none\n", argv[0]);
        return 2;
    }
    return 0;
}
