// CMpegDecoderCore: the state and behaviour behind the decoder component's IVykMpegDecoder, without
// the component plumbing. It keeps the first header it accepts and one layer decoder for its life.
//
// Decode takes the frames of the first header's stream (same version, layer, sample rate and
// channel count; bit rate and padding may vary), passes over other frames and junk, and leaves a
// frame cut off at the end of the input, and 1 to 3 trailing bytes that may start one, unread for
// the next call.
// Not thread-safe: one thread calls an object at a time.
#pragma once

#include "decoder/mpeg_decoder_holder.h"
#include "decoder/mpeg_header.h"

#include <cstdint>
#include <memory>
#include <optional>

class CMpegDecoderCore {
public:
    CMpegDecoderCore();

    HRESULT GetInfo(VYKBUFFER BufferMp3, VYKDEC_INFO* pDecInfo);
    HRESULT CanDecode(DWORD dwSize, const BYTE* pData, VYKMPEG_HEAD* pMpegHead, std::int32_t* piBitrate,
                      DWORD* pdwSearchAhead, DWORD* pdwFramebytes);
    HRESULT CanDecode2(VYKBUFFER BufferMp3);
    // The PCM goes to a new task-memory block in *pPCMOut (left as it was when there is none).
    HRESULT Decode(VYKBUFFER Mp3In, VYKBUFFER* pPCMOut, DWORD* pdwBytesRead);

    // The first header accepted; all zero until then.
    const VYKMPEG_HEAD& firstHeader() const { return m_firstHeader; }
    DWORD framesDecoded() const { return m_framesDecoded; }
    bool decoderReady() const { return m_decoderReady; }

    // For tests: an object whose holder could not be made.
    void dropHolderForTest() { m_holder.reset(); }

private:
    // The first frame of the stream in the data: its offset and header.
    HRESULT firstSync(const BYTE* data, std::size_t length, std::size_t& offset, mpeg::FrameHeader& frame);
    // Whether the 4 bytes at `at` are the header of a frame of the first header's stream, and its header
    // (whose frame length is never 0).
    bool streamFrameAt(const BYTE* at, mpeg::FrameHeader& frame);
    // The end of the run of whole stream frames that follow one another from the frame at frameStart in the
    // size bytes at in, and how many frames it holds.
    std::size_t streamRunEnd(const BYTE* in, std::size_t size, std::size_t frameStart,
                             const mpeg::FrameHeader& frame, std::size_t& count);

    std::unique_ptr<CMpegDecoderHolder> m_holder;
    VYKMPEG_HEAD m_firstHeader;
    DWORD m_firstFrameLength = 0;
    DWORD m_firstBitRate = 0;
    DWORD m_framesDecoded = 0;
    bool m_decoderReady = false;
    VYKDEC_INFO m_decodeInfo;
    // The last stream frame's header bytes and what they gave: the frames of a stream mostly repeat them.
    // None until streamFrameAt has accepted a header (any 4 bytes may follow a frame, four zero bytes too).
    std::optional<std::uint32_t> m_lastHeaderBytes;
    mpeg::FrameHeader m_lastFrame;
};
