// A stand-in for the USB foot-control library, built three ways to show how loading it turns out:
// with a foot control present, with none, and without its GetData export.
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

#ifndef VYK_PEDAL_SCAN_WITHOUT_GET_DATA
int GetData(void** /*watch*/, char* /*buffer*/, int /*size*/, int* length)
{
    *length = 0;
    return 1;
}
#endif
}
