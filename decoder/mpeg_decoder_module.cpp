// The module entries of the VykXingMpegDecoder component library, its version record and its language
// library. Strings that leave the library are built at run time, so nothing others keep points into it once
// it is unloaded.
#include "decoder/mpeg_decoder.h"
#include "decoder/mpeg_decoder_codes.h"
#include "platform/com/module_exports.h"
#include "shared/errors/language_library.h"
#include "shared/errors/version_resource.h"

VYK_VERSION_RESOURCE(2, 0, 0, 0,
                     "FileDescription\0VYK Velm MPEG Decoder Object\0InternalName\0VykXingMpegDecoder\0"
                     "OriginalFilename\0VykXingMpegDecoder.so\0ProductName\0VYK Velm\0")

namespace {

// The language library is named after the module VykMpegDecoder, not after the file.
const ModuleLanguage moduleLanguage(QStringLiteral("VykMpegDecoder"), &InitMpegDecoderStrings);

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
