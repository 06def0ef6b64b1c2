// The module entries of the VykXingMpegDecoder component library. Strings that leave the library are
// built at run time, so nothing others keep points into it once it is unloaded.
#include "decoder/mpeg_decoder.h"
#include "platform/com/module_exports.h"

namespace {

platform::ClassRegistration mpegDecoderRegistration()
{
    platform::ClassRegistration r;
    r.clsid = CLSID_VYKXingMpegDecode;
    r.description = QString::fromLatin1("VykMpegDecoder Class");
    r.progId = QString::fromLatin1(kMpegDecoderProgId);
    r.versionIndependentProgId = QString::fromLatin1(kMpegDecoderIndependentProgId);
    r.threadingModel = QString::fromLatin1("Both");
    r.programmable = true;
    return r;
}

std::span<const platform::ModuleClass> moduleClasses()
{
    static const platform::ModuleClass classes[] = {
        {&CMpegDecoder::createInstance, mpegDecoderRegistration()}};
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)
