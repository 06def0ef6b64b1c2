// A setup process for the tests: loads VelmExtraFns.so (argv[1]), calls SetInstallEvent(1), writes "held"
// and stays until its standard input ends.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) return 3;
    auto setInstallEvent = reinterpret_cast<int (*)(int)>(dlsym(library, "SetInstallEvent"));
    if (!setInstallEvent || setInstallEvent(1) != 1) return 4;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
