// A second process for the named-event tests.
//   hold <name>        create the event, print "created" or "existed", then hold it until stdin closes
//   set <name>         open the event and set it; exit 0, or 2 when it does not exist
//   wait <name> <ms>   open the event and wait; exit 0 signalled, 1 timed out, 2 absent
//   signal <name> <waits> <actions>
//                      open the event, wait until <waits> waits are blocked on it, then act on it in
//                      order ('s' set, 'r' reset); exit 0 done, 1 the waits never came, 2 absent
#include "platform/kernel/named_event.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    using platform::NamedEvent;
    if (argc >= 3 && std::strcmp(argv[1], "hold") == 0) {
        auto event = NamedEvent::create(argv[2], true, false);
        if (!event) return 2;
        std::printf("%s\n", event->alreadyExisted() ? "existed" : "created");
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "set") == 0) {
        auto event = NamedEvent::open(argv[2]);
        return event && event->set() ? 0 : 2;
    }
    if (argc >= 4 && std::strcmp(argv[1], "wait") == 0) {
        auto event = NamedEvent::open(argv[2]);
        if (!event) return 2;
        return event->wait(DWORD(std::strtoul(argv[3], nullptr, 10))) == WAIT_OBJECT_0 ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "signal") == 0) {
        auto event = NamedEvent::open(argv[2]);
        if (!event) return 2;
        if (!event->waitForWaiters(unsigned(std::strtoul(argv[3], nullptr, 10)), 20000)) return 1;
        for (const char* action = argv[4]; *action; ++action)
            *action == 's' ? event->set() : event->reset();
        return 0;
    }
    return 3;
}
