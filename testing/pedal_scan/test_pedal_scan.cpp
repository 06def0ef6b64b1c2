// A stand-in for the USB foot-control library, built four ways to show how loading it turns out: with a
// foot control present, with none, without its GetData export, and with a foot control whose GetData
// answers FALSE with stray bits beside its byte (x86-64).
#include "interfaces/pedal_scan.h"

extern "C" {

unsigned char StartWatch(int /*productId*/, int /*usagePage*/, int /*usage*/, void** watch)
{
#if VYK_PEDAL_SCAN_DEVICE_PRESENT
    static int device;
    *watch = &device;
    return 1;
#else
    *watch = nullptr;
    return 0;
#endif
}

unsigned char StopWatch(void** watch)
{
    *watch = nullptr;
    return 1;
}

#if VYK_PEDAL_SCAN_STRAY_BITS && defined(__x86_64__)
// FALSE (the device is gone) in the result's byte with stray bits above it, as the C calling convention
// allows: only the byte may be read.
__asm__(".globl GetData\n"
        ".type GetData, @function\n"
        "GetData:\n"
        "    movl $0, (%rcx)\n"
        "    movl $0x7F00, %eax\n"
        "    ret\n"
        ".size GetData, .-GetData\n");
#elif !defined(VYK_PEDAL_SCAN_WITHOUT_GET_DATA)
unsigned char GetData(void** /*watch*/, char* /*buffer*/, int /*size*/, int* length)
{
    *length = 0;
    return 1;
}
#endif
}
