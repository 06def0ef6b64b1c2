/*
 * Runs the manager over a fixed list of drivers and one locked table of live handles. Opening a
 * driver instance or a stream stores it under a number from a shared counter; every later call
 * looks the handle up under the lock, so an unknown or closed handle is reported, never
 * dereferenced. An instance counts the streams opened through it, and closing it waits for that
 * count to reach zero. Streams are shared pointers, so a call that found one keeps its codec alive
 * even if another thread closes it. Headers go through prepare, convert and unprepare in that
 * order.
 */
#include "platform/media/acm.h"

#include "platform/media/acm_driver.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace platform {

// This order is the enumeration order and the order in which a null driver handle tries the
// drivers, so the PCM converter is asked first.
std::span<const AcmDriver* const> acmDrivers()
{
    static const AcmDriver* const drivers[] = {&pcmConverterDriver(), &imaAdpcmDriver()};
    return drivers;
}

} // namespace platform

namespace {

using platform::AcmCodec;
using platform::AcmDriver;

// openStreams counts the streams opened with this instance's handle and not yet closed; both
// changes to it happen under the table lock.
struct DriverInstance {
    const AcmDriver* driver;
    int openStreams = 0;
};

// instance lets acmStreamClose find the count to lower.
struct Stream {
    const AcmDriver* driver;
    HACMDRIVER instance; // null when the stream was opened without a driver instance
    std::unique_ptr<AcmCodec> codec;
};

// The live handles. A handle is a number from a counter, never an address, so a closed handle is never
// given out again and cannot reach a later stream or instance that took its place in memory.
struct Handles {
    std::mutex lock;
    // Driver instances and streams share this counter, so no stream handle ever equals an instance
    // handle; the first handle is 0x1000, the next 0x1010.
    std::uintptr_t next = 0x1000;
    std::unordered_map<HACMDRIVER, std::unique_ptr<DriverInstance>> drivers;
    std::unordered_map<HACMSTREAM, std::shared_ptr<Stream>> streams;

    // Every caller holds lock, which is what guards next.
    template <typename Handle> Handle take()
    {
        const std::uintptr_t number = next;
        next += 0x10;
        return reinterpret_cast<Handle>(number);
    }
};

Handles& handles()
{
    // A function-local static, so its construction on first use is thread-safe under C++11.
    static Handles h;
    return h;
}

// A driver id is the driver's own address, as acmDriverEnum hands it out; any value that is not
// one of the listed drivers gives null.
const AcmDriver* driverFromId(HACMDRIVERID hadid)
{
    for (const AcmDriver* d : platform::acmDrivers())
        if (reinterpret_cast<HACMDRIVERID>(const_cast<AcmDriver*>(d)) == hadid) return d;
    return nullptr;
}

// The driver of an open instance; null for a handle that is not live.
const AcmDriver* driverFromHandle(HACMDRIVER had)
{
    auto& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.drivers.find(had);
    return it == h.drivers.end() ? nullptr : it->second->driver;
}

// The open stream; it stays alive while the caller holds it, even when another thread closes it.
std::shared_ptr<Stream> streamFromHandle(HACMSTREAM has)
{
    auto& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.streams.find(has);
    return it == h.streams.end() ? nullptr : it->second;
}

// The drivers a call addresses: the one of had, or all when had is null.
// False for a handle that is not live.
bool addressedDrivers(HACMDRIVER had, std::vector<const AcmDriver*>& out)
{
    // A null handle addresses every driver, in acmDrivers order.
    if (!had) {
        const auto all = platform::acmDrivers();
        out.assign(all.begin(), all.end());
        return true;
    }
    const AcmDriver* d = driverFromHandle(had);
    if (!d) return false;
    out = {d};
    return true;
}

void fillTagDetails(ACMFORMATTAGDETAILS& details, const AcmDriver& driver, const platform::AcmFormatTag& tag,
                    DWORD index)
{
    details.dwFormatTagIndex = index;
    details.dwFormatTag = tag.tag;
    details.cbFormatSize = tag.formatSize;
    details.fdwSupport = driver.support();
    details.cStandardFormats = 0;
    // Zeroing first and copying at most 47 bytes keeps the name terminated; a 60-byte name keeps
    // its first 47 bytes.
    std::memset(details.szFormatTag, 0, sizeof(details.szFormatTag));
    const std::size_t n = std::min(tag.name.size(), sizeof(details.szFormatTag) - 1);
    std::memcpy(details.szFormatTag, tag.name.data(), n);
}

// Checks the shape of a header for prepare, convert and unprepare.
bool headerShapeValid(const ACMSTREAMHEADER* pash)
{
    // Only the record size and non-null buffers are checked here; zero lengths pass.
    return pash && pash->cbStruct >= sizeof(ACMSTREAMHEADER) && pash->pbSrc && pash->pbDst;
}

// What prepare remembers in the driver's reserved fields, to tell changed buffers later.
enum Reserved { ReservedStream, ReservedSrc, ReservedSrcLength, ReservedDst, ReservedDstLength };

} // namespace

MMRESULT acmDriverEnum(ACMDRIVERENUMCB fnCallback, DWORD_PTR dwInstance, DWORD fdwEnum)
{
    if (!fnCallback) return MMSYSERR_INVALPARAM;
    // Both flags are accepted and change nothing.
    if (fdwEnum & ~(ACM_DRIVERENUMF_NOLOCAL | ACM_DRIVERENUMF_DISABLED)) return MMSYSERR_INVALFLAG;
    for (const AcmDriver* d : platform::acmDrivers()) {
        // Enumeration stops as soon as the callback returns FALSE.
        if (!fnCallback(reinterpret_cast<HACMDRIVERID>(const_cast<AcmDriver*>(d)), dwInstance, d->support()))
            break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* phad, HACMDRIVERID hadid, DWORD fdwOpen)
{
    if (!phad) return MMSYSERR_INVALPARAM;
    *phad = nullptr;
    // *phad was cleared just before, so every error return leaves it null.
    if (fdwOpen != 0) return MMSYSERR_INVALFLAG;
    const AcmDriver* driver = driverFromId(hadid);
    if (!driver) return MMSYSERR_INVALHANDLE;
    try {
        // The instance is allocated before locking; *phad is written only after the insert, so a
        // bad_alloc leaves it null.
        auto instance = std::make_unique<DriverInstance>(DriverInstance{driver});
        auto& h = handles();
        std::lock_guard guard(h.lock);
        const auto had = h.take<HACMDRIVER>();
        h.drivers.emplace(had, std::move(instance));
        *phad = had;
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER had, DWORD fdwClose)
{
    if (fdwClose != 0) return MMSYSERR_INVALFLAG;
    auto& h = handles();
    std::lock_guard guard(h.lock);
    const auto it = h.drivers.find(had);
    if (it == h.drivers.end()) return MMSYSERR_INVALHANDLE;
    // An instance stays open while any stream opened through it is open.
    if (it->second->openStreams > 0) return ACMERR_BUSY;
    h.drivers.erase(it);
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatTagDetails(HACMDRIVER had, ACMFORMATTAGDETAILS* paftd, DWORD fdwDetails)
{
    if (!paftd || paftd->cbStruct < sizeof(ACMFORMATTAGDETAILS)) return MMSYSERR_INVALPARAM;
    if (fdwDetails != ACM_FORMATTAGDETAILSF_INDEX && fdwDetails != ACM_FORMATTAGDETAILSF_FORMATTAG)
        return MMSYSERR_INVALFLAG;
    std::vector<const AcmDriver*> drivers;
    if (!addressedDrivers(had, drivers)) return MMSYSERR_INVALHANDLE;
    if (fdwDetails == ACM_FORMATTAGDETAILSF_INDEX) {
        // Lookup by index needs one driver, so a null handle is refused here although
        // addressedDrivers accepted it.
        if (!had) return MMSYSERR_INVALHANDLE;
        const auto tags = drivers.front()->formatTags();
        if (paftd->dwFormatTagIndex >= tags.size()) return ACMERR_NOTPOSSIBLE;
        fillTagDetails(*paftd, *drivers.front(), tags[paftd->dwFormatTagIndex], paftd->dwFormatTagIndex);
        return MMSYSERR_NOERROR;
    }
    // By tag, the first driver in order that lists it wins, and the index reported is the tag's
    // place within that driver.
    for (const AcmDriver* d : drivers) {
        const auto tags = d->formatTags();
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i].tag == paftd->dwFormatTag) {
                fillTagDetails(*paftd, *d, tags[i], DWORD(i));
                return MMSYSERR_NOERROR;
            }
        }
    }
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmFormatSuggest(HACMDRIVER had, const WAVEFORMATEX* pwfxSrc, WAVEFORMATEX* pwfxDst, DWORD cbwfxDst,
                          DWORD fdwSuggest)
{
    if (!pwfxSrc || !pwfxDst || cbwfxDst < sizeof(WAVEFORMATEX)) return MMSYSERR_INVALPARAM;
    if (fdwSuggest & ~ACM_FORMATSUGGESTF_TYPEMASK) return MMSYSERR_INVALFLAG;
    std::vector<const AcmDriver*> drivers;
    if (!addressedDrivers(had, drivers)) return MMSYSERR_INVALHANDLE;
    for (const AcmDriver* d : drivers) {
        // Each driver starts from a fresh copy of the caller's record, so it sees the caller's
        // restricted fields and a failing driver leaves nothing behind.
        WAVEFORMATEX suggestion = *pwfxDst;
        if (d->suggest(*pwfxSrc, suggestion, fdwSuggest) == MMSYSERR_NOERROR) {
            // The drivers suggest plain records without extra bytes.
            std::memset(static_cast<void*>(pwfxDst), 0, cbwfxDst);
            *pwfxDst = suggestion;
            return MMSYSERR_NOERROR;
        }
    }
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamOpen(HACMSTREAM* phas, HACMDRIVER had, const WAVEFORMATEX* pwfxSrc,
                       const WAVEFORMATEX* pwfxDst, void* pwfltr, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                       DWORD fdwOpen)
{
    (void)dwInstance;
    // With query, phas may be null; without it, phas is required.
    const bool query = fdwOpen & ACM_STREAMOPENF_QUERY;
    if (phas) *phas = nullptr;
    if (!pwfxSrc || !pwfxDst || (!phas && !query)) return MMSYSERR_INVALPARAM;
    if (fdwOpen & ~(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_NONREALTIME)) return MMSYSERR_INVALFLAG;
    if (dwCallback != 0) return MMSYSERR_INVALFLAG;
    if (pwfltr) return MMSYSERR_NOTSUPPORTED;
    std::vector<const AcmDriver*> drivers;
    if (!addressedDrivers(had, drivers)) return MMSYSERR_INVALHANDLE;
    for (const AcmDriver* d : drivers) {
        std::unique_ptr<AcmCodec> codec;
        try {
            // A bad_alloc ends the search with MMSYSERR_NOMEM, while a null codec means this
            // driver cannot convert the pair and the next is tried.
            codec = d->open(*pwfxSrc, *pwfxDst);
        } catch (const std::bad_alloc&) {
            return MMSYSERR_NOMEM;
        }
        if (!codec) continue;
        // A query answers from the first driver that opens a codec; that codec is freed when the
        // iteration ends.
        if (query) return MMSYSERR_NOERROR;
        try {
            auto stream = std::make_shared<Stream>(Stream{d, had, std::move(codec)});
            auto& h = handles();
            std::lock_guard guard(h.lock);
            if (had) {
                // The instance may have been closed since it was checked.
                const auto instance = h.drivers.find(had);
                // The stream and codec are freed on return, and no count was changed.
                if (instance == h.drivers.end()) return MMSYSERR_INVALHANDLE;
                // The count rises in the same locked step that publishes the stream, so
                // acmDriverClose never sees zero while one of its streams is live.
                ++instance->second->openStreams;
            }
            const auto has = h.take<HACMSTREAM>();
            h.streams.emplace(has, std::move(stream));
            *phas = has;
        } catch (const std::bad_alloc&) {
            return MMSYSERR_NOMEM;
        }
        return MMSYSERR_NOERROR;
    }
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamSize(HACMSTREAM has, DWORD cbInput, DWORD* pdwOutputBytes, DWORD fdwSize)
{
    if (!pdwOutputBytes) return MMSYSERR_INVALPARAM;
    *pdwOutputBytes = 0;
    if (fdwSize != ACM_STREAMSIZEF_SOURCE && fdwSize != ACM_STREAMSIZEF_DESTINATION)
        return MMSYSERR_INVALFLAG;
    const std::shared_ptr<Stream> stream = streamFromHandle(has);
    if (!stream) return MMSYSERR_INVALHANDLE;
    // A source byte count asks the codec for a destination size, and a destination count asks for
    // a source size.
    const DWORD size = fdwSize == ACM_STREAMSIZEF_SOURCE ? stream->codec->destinationSize(cbInput)
                                                         : stream->codec->sourceSize(cbInput);
    // A zero answer leaves *pdwOutputBytes at the 0 written above.
    if (size == 0) return ACMERR_NOTPOSSIBLE;
    *pdwOutputBytes = size;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwPrepare)
{
    if (!headerShapeValid(pash)) return MMSYSERR_INVALPARAM;
    if (fdwPrepare != 0) return MMSYSERR_INVALFLAG;
    if (!streamFromHandle(has)) return MMSYSERR_INVALHANDLE;
    // A header already prepared is accepted again without recording anew, so its first preparation
    // still governs.
    if (pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) return MMSYSERR_NOERROR;
    pash->dwReservedDriver[ReservedStream] = reinterpret_cast<DWORD_PTR>(has);
    pash->dwReservedDriver[ReservedSrc] = reinterpret_cast<DWORD_PTR>(pash->pbSrc);
    pash->dwReservedDriver[ReservedSrcLength] = pash->cbSrcLength;
    pash->dwReservedDriver[ReservedDst] = reinterpret_cast<DWORD_PTR>(pash->pbDst);
    pash->dwReservedDriver[ReservedDstLength] = pash->cbDstLength;
    // Assigning rather than OR-ing also clears a DONE bit left from earlier use.
    pash->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

namespace {

// The header's buffers lie within those it was prepared with on this stream.
bool headerMatchesPreparation(HACMSTREAM has, const ACMSTREAMHEADER& header)
{
    // Pointers must match exactly and lengths may only shrink: prepared with 4096 source bytes, a
    // header later set to 1024 passes and one set to 8192 does not.
    return header.dwReservedDriver[ReservedStream] == reinterpret_cast<DWORD_PTR>(has) &&
           header.dwReservedDriver[ReservedSrc] == reinterpret_cast<DWORD_PTR>(header.pbSrc) &&
           header.dwReservedDriver[ReservedDst] == reinterpret_cast<DWORD_PTR>(header.pbDst) &&
           header.cbSrcLength <= header.dwReservedDriver[ReservedSrcLength] &&
           header.cbDstLength <= header.dwReservedDriver[ReservedDstLength];
}

} // namespace

MMRESULT acmStreamUnprepareHeader(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwUnprepare)
{
    if (!headerShapeValid(pash)) return MMSYSERR_INVALPARAM;
    if (fdwUnprepare != 0) return MMSYSERR_INVALFLAG;
    if (!streamFromHandle(has)) return MMSYSERR_INVALHANDLE;
    if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    if (!headerMatchesPreparation(has, *pash)) return MMSYSERR_INVALPARAM;
    pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    std::fill(std::begin(pash->dwReservedDriver), std::end(pash->dwReservedDriver), 0);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM has, ACMSTREAMHEADER* pash, DWORD fdwConvert)
{
    if (!headerShapeValid(pash)) return MMSYSERR_INVALPARAM;
    if (fdwConvert & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
        return MMSYSERR_INVALFLAG;
    // The shared pointer keeps the codec alive through the conversion even if acmStreamClose runs
    // on another thread.
    const std::shared_ptr<Stream> stream = streamFromHandle(has);
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!(pash->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    if (!headerMatchesPreparation(has, *pash)) return MMSYSERR_INVALPARAM;
    // Reset before converting, so after a bad_alloc the header reports nothing used and is not
    // marked done.
    pash->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_DONE;
    pash->cbSrcLengthUsed = 0;
    pash->cbDstLengthUsed = 0;
    platform::AcmConversion done;
    try {
        // START and END reach the codec as booleans; BLOCKALIGN is accepted but not passed on.
        done = stream->codec->convert({pash->pbSrc, pash->cbSrcLength}, {pash->pbDst, pash->cbDstLength},
                                      fdwConvert & ACM_STREAMCONVERTF_START,
                                      fdwConvert & ACM_STREAMCONVERTF_END);
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    pash->cbSrcLengthUsed = done.srcUsed;
    pash->cbDstLengthUsed = done.dstUsed;
    pash->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM has, DWORD fdwClose)
{
    if (fdwClose != 0) return MMSYSERR_INVALFLAG;
    auto& h = handles();
    // Declared before the guard, so it is destroyed after the guard unlocks: locals are destroyed
    // in reverse order.
    std::shared_ptr<Stream> stream; // freed after the lock is let go
    std::lock_guard guard(h.lock);
    const auto it = h.streams.find(has);
    if (it == h.streams.end()) return MMSYSERR_INVALHANDLE;
    stream = std::move(it->second);
    h.streams.erase(it);
    // A stream opened without an instance has no count to lower; otherwise the instance may be
    // closed once its last stream is.
    if (stream->instance) {
        const auto instance = h.drivers.find(stream->instance);
        if (instance != h.drivers.end()) --instance->second->openStreams;
    }
    return MMSYSERR_NOERROR;
}
