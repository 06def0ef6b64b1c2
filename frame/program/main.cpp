// VykFrame: the suite's main program. Its first step masks the credentials of its arguments in the process's
// own bytes (every user of the machine reads them in /proc/PID/cmdline) before anything else is loaded: a
// program that links Qt loads and relocates dozens of libraries before its main, a third of a second at a
// busy machine's load, with its link's logon readable all the while. This part links neither Qt nor the
// suite's libraries; it then loads the program (VykFrameProgram.so beside it, frame_main.cpp) and hands it
// the arguments as they were given.
#include "frame/links/request_credentials.h"
#include "shared/errors/version_resource.h"

#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>
#include <vector>

VYK_VERSION_RESOURCE(VYK_VERSION_MAJOR, VYK_VERSION_MINOR, VYK_VERSION_PATCH, 0,
                     "FileDescription\0VYK Velm\0ProductVersion\0" VYK_BUILD_VERSION "\0");

namespace {

// The folder of this program's file.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string file(path, std::size_t(length));
    return file.substr(0, file.rfind('/'));
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> given = TakeProgramArguments(argc, argv);
    std::vector<const char*> givenTexts;
    for (const std::string& argument : given)
        givenTexts.push_back(argument.c_str());
    givenTexts.push_back(nullptr);

    const std::string library = ProgramFolder() + "/VykFrameProgram.so";
    void* program = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Main = int (*)(int, char**, const char* const*);
    const auto run = program ? reinterpret_cast<Main>(::dlsym(program, "VykFrameMain")) : nullptr;
    if (!run) {
        std::fprintf(stderr, "VykFrame: %s\n", ::dlerror());
        return 1;
    }
    return run(argc, argv, givenTexts.data());
}
