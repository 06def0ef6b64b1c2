#include "decoder/mpeg_decoder_core.h"

#include "decoder/mpeg_decoder_codes.h"
#include "platform/com/task_memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The most PCM one frame gives: 1152 samples of two 16-bit channels.
constexpr std::size_t kMaxFrameOutput = 1152 * 2 * 2;

// Where a frame may begin in a tail of fewer than 4 bytes: a 0xFF followed by 0xE0 or more, or by
// the end; the tail's length when nowhere.
std::size_t possibleFrameStart(const BYTE* tail, std::size_t length)
{
    for (std::size_t p = 0; p < length; ++p) {
        if (tail[p] == 0xFF && (p + 1 == length || tail[p + 1] >= 0xE0)) return p;
    }
    return length;
}

} // namespace

CMpegDecoderCore::CMpegDecoderCore() : m_holder(std::make_unique<CMpegDecoderHolder>()) {}

HRESULT CMpegDecoderCore::GetInfo(VYKBUFFER BufferMp3, VYKDEC_INFO* pDecInfo)
{
    if (!BufferMp3.pBuffer || !pDecInfo) return E_POINTER;
    if (!m_holder) return MPEGDEC_E_NOHOLDER;
    *pDecInfo = {};
    mpeg::FrameHeader frame;
    DWORD ahead = 0;
    if (!mpeg::parseFirstHeader(BufferMp3.pBuffer, BufferMp3.dwSize, frame, ahead))
        return MPEGDEC_E_BADHEADER;
    pDecInfo->channels = mpeg::channelCount(frame.head);
    pDecInfo->samprate = mpeg::sampleRate(frame.head);
    pDecInfo->bits = std::int32_t(frame.bitRate);
    pDecInfo->framebytes = std::int32_t(frame.frameLength);
    return S_OK;
}

HRESULT CMpegDecoderCore::CanDecode(DWORD dwSize, const BYTE* pData, VYKMPEG_HEAD* pMpegHead,
                                    std::int32_t* piBitrate, DWORD* pdwSearchAhead, DWORD* pdwFramebytes)
{
    if (!pData || !pMpegHead || !piBitrate || !pdwSearchAhead || !pdwFramebytes) return E_POINTER;
    if (dwSize < 4) return MPEGDEC_E_TOOSHORT;
    if (!m_holder) return MPEGDEC_E_NOHOLDER;
    mpeg::FrameHeader frame;
    DWORD ahead = 0;
    if (!mpeg::parseFirstHeader(pData, dwSize, frame, ahead)) return MPEGDEC_E_BADHEADER;
    *pMpegHead = frame.head;
    *piBitrate = std::int32_t(frame.bitRate);
    *pdwSearchAhead = ahead;
    *pdwFramebytes = frame.frameLength;
    if (frame.frameLength == 0) return MPEGDEC_E_BADHEADER;
    // The frame must fit into the bytes from its start.
    if (frame.frameLength > dwSize - ahead) return MPEGDEC_E_FRAMETOOLONG;
    return S_OK;
}

HRESULT CMpegDecoderCore::CanDecode2(VYKBUFFER BufferMp3)
{
    if (!BufferMp3.pBuffer) return E_POINTER;
    if (!m_holder) return MPEGDEC_E_NOHOLDER;
    if (BufferMp3.dwSize < 4) return MPEGDEC_E_TOOSHORT;
    VYKMPEG_HEAD head;
    std::int32_t bitRate = 0;
    DWORD ahead = 0, frameBytes = 0;
    return CanDecode(BufferMp3.dwSize, BufferMp3.pBuffer, &head, &bitRate, &ahead, &frameBytes);
}

HRESULT CMpegDecoderCore::firstSync(const BYTE* data, std::size_t length, std::size_t& offset,
                                    mpeg::FrameHeader& frame)
{
    if (!data) return E_POINTER;
    if (length < 4) return MPEGDEC_E_TOOSHORT;
    std::size_t pos = 0;
    for (;;) {
        std::size_t sync = 0;
        RETURN_IF_FAILED(mpeg::findSync(data + pos, length - pos, sync));
        pos += sync;
        if (length - pos < 4) return MPEGDEC_E_TOOSHORT;
        DWORD ahead = 0;
        if (!mpeg::parseFirstHeader(data + pos, length - pos, frame, ahead)) return MPEGDEC_E_BADHEADER;
        if (!m_decoderReady) {
            if (frame.frameLength == 0) return MPEGDEC_E_BADHEADER;
            m_firstHeader = frame.head;
            m_firstFrameLength = frame.frameLength;
            m_firstBitRate = frame.bitRate;
            if (!m_holder->initialise(frame.head, frame.frameLength)) return MPEGDEC_E_DECODERINIT;
            m_decodeInfo = m_holder->decodeInfo();
            m_decoderReady = true;
        }
        // Frames of the first header's stream match whatever their bit rate and padding.
        if (frame.frameLength != 0 && mpeg::sameStream(frame.head, m_firstHeader)) {
            offset = pos + ahead;
            if (frame.frameLength > length - offset) return MPEGDEC_E_FRAMETOOLONG;
            return S_OK;
        }
        // A false syncword: search on from the byte after it.
        pos += ahead + 1;
        if (pos + 4 > length) return MPEGDEC_E_TOOSHORT;
    }
}

bool CMpegDecoderCore::streamFrameAt(const BYTE* at, mpeg::FrameHeader& frame)
{
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, at, sizeof bytes);
    if (m_lastHeaderBytes == bytes) { // a header parses the same every time
        frame = m_lastFrame;
        return true;
    }
    if (!mpeg::parseHeaderAt(at, frame) || frame.frameLength == 0 ||
        !mpeg::sameStream(frame.head, m_firstHeader))
        return false;
    m_lastHeaderBytes = bytes;
    m_lastFrame = frame;
    return true;
}

std::size_t CMpegDecoderCore::streamRunEnd(const BYTE* in, std::size_t size, std::size_t frameStart,
                                           const mpeg::FrameHeader& frame, std::size_t& count)
{
    std::size_t end = frameStart + frame.frameLength;
    count = 1;
    mpeg::FrameHeader next;
    // Every frame taken moves the end on: a frame of length 0 would hold it in place for good.
    while (size - end >= 4 && streamFrameAt(in + end, next) && next.frameLength > 0 &&
           next.frameLength <= size - end) {
        end += next.frameLength;
        ++count;
    }
    return end;
}

HRESULT CMpegDecoderCore::Decode(VYKBUFFER Mp3In, VYKBUFFER* pPCMOut, DWORD* pdwBytesRead)
{
    if (!Mp3In.pBuffer || Mp3In.dwSize == 0 || !pPCMOut) return E_POINTER;
    if (pdwBytesRead) *pdwBytesRead = 0;
    if (!m_holder) return MPEGDEC_E_NOHOLDER;

    const BYTE* in = Mp3In.pBuffer;
    const std::size_t size = Mp3In.dwSize;
    std::size_t pos = 0;
    HRESULT hr = S_OK;
    PcmBlock pcm;
    // The layer decoder writes into the block: it lets go of it before the block goes.
    struct Detach {
        CMpegDecoderHolder& holder;
        ~Detach() { holder.detachOutput(); }
    } detach{*m_holder};
    try {
        // The frames the block holds at the first frame's length, and room for one more frame's output, which
        // the layer decoder asks for before each frame.
        const std::size_t largest = m_holder->largestFrameOutput();
        const std::size_t estimate = m_firstFrameLength ? largest * (size / m_firstFrameLength + 1) : 0;
        pcm.reserve(estimate + std::max(kMaxFrameOutput, m_holder->outputBlock()));
        bool firstPass = true;
        while (pos < size) {
            std::size_t frameStart = 0;
            mpeg::FrameHeader frame;
            if (firstPass) {
                firstPass = false;
                std::size_t offset = 0;
                hr = firstSync(in + pos, size - pos, offset, frame);
                if (FAILED(hr)) {
                    std::size_t skipped = 0;
                    mpeg::skipToSync(in + pos, size - pos, skipped);
                    pos += skipped;
                    break;
                }
                frameStart = pos + offset;
            } else {
                const std::size_t remain = size - pos;
                if (remain < 4) {
                    // Bytes that may begin the next frame stay unread; padding and junk are read.
                    pos += possibleFrameStart(in + pos, remain);
                    break;
                }
                std::size_t offset = 0;
                if (FAILED(mpeg::findSync(in + pos, remain, offset))) {
                    std::size_t skipped = 0;
                    mpeg::skipToSync(in + pos, remain, skipped);
                    pos += skipped;
                    pos += possibleFrameStart(in + pos, size - pos);
                    break;
                }
                frameStart = pos + offset;
                if (size - frameStart < 4) break; // a frame cut off within its header
                if (!streamFrameAt(in + frameStart, frame)) {
                    pos = frameStart + 1;
                    continue;
                }
                if (frame.frameLength > size - frameStart)
                    break; // the last frame is cut off: it is read again with the next block
            }
            // This frame and the stream's whole frames that follow it go to the layer decoder at once; frames
            // it fails on are passed over.
            std::size_t count = 0;
            const std::size_t end = streamRunEnd(in, size, frameStart, frame, count);
            if (end <= pos) { // every pass reads on, or the call fails
                hr = MPEGDEC_E_BADHEADER;
                break;
            }
            m_framesDecoded += DWORD(m_holder->decodeFrames(in + frameStart, end - frameStart, count, pcm));
            pos = end;
        }
    } catch (const std::bad_alloc&) {
        hr = MPEGDEC_E_OUTOFMEMORY;
    } catch (...) {
        hr = MPEGDEC_E_BADHEADER;
    }

    if (!pcm.empty()) {
        m_holder->detachOutput();
        pPCMOut->dwSize = DWORD(pcm.size());
        pPCMOut->pBuffer = pcm.release();
    }
    if (pdwBytesRead) *pdwBytesRead = DWORD(pos);
    return hr;
}
