// Stream converters: each turns the bytes of one sub-stream of a store file into 16-bit PCM. This header
// holds the error-text base, the converter base and the converter over a conversion
// stream of the compression manager (IMA ADPCM, PCM to PCM, any codec a driver offers).
//
// Threads: a converter is used by one thread at a time and holds no lock.
#pragma once

#include "platform/com/hresult.h"
#include "platform/media/acm.h"
#include "shared/convert/converter_codes.h"
#include "shared/convert/vyk_audio_data.h"
#include "shared/convert/wave_format_tags.h"

#include <QString>

// The error-text operations of the converters; the defaults know no code (VYK_NO_TEXT_FOR_CODE, no text).
class CVYKError {
public:
    virtual HRESULT ErrorSource(HRESULT code, QString* source);
    virtual HRESULT ErrorHelp(HRESULT code, QString* helpFile, ULONG* helpContext);
    virtual HRESULT ErrorDescription(HRESULT code, QString* description);
    virtual ~CVYKError() = default;
};

class CStreamConverter : public CVYKError {
public:
    enum Kind { Acm = 1, Mpeg = 2, Mpeg2Aac = 4 };

    explicit CStreamConverter(Kind kind) : m_kind(kind) {}
    ~CStreamConverter() override = default;
    CStreamConverter(const CStreamConverter&) = delete;
    CStreamConverter& operator=(const CStreamConverter&) = delete;

    // Converts the input into *output (a buffer left there is freed first), task memory when taskMemory
    // is set, else the ordinary allocator; *consumed gets the input bytes used. 0 on success.
    virtual HRESULT Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed, bool taskMemory) = 0;
    virtual DWORD GetSourceBlockAlign() const = 0;
    // The PCM format of the output; none for MPEG-2 AAC.
    virtual const WAVEFORMATEX* GetTargetFormat() const = 0;
    // Size estimates: output bytes for n input bytes, and input bytes for n output bytes.
    virtual DWORD OutputSize(DWORD n) const = 0;
    virtual DWORD InputSize(DWORD n) const = 0;
    // The PCM the converter still holds when its stream ends, into *output (empty when there is none, as
    // here); the converter is then used up and must be made afresh for another stream. 0 on success.
    virtual HRESULT Finish(VYKBUFFER* output, bool taskMemory);

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Frees a buffer by the allocator the flag names (task memory when set).
void FreeConverterBuffer(BYTE* buffer, bool taskMemory);
BYTE* AllocConverterBuffer(std::size_t size, bool taskMemory);

// The drivers of the compression manager: 60 identifiers and their count.
struct AcmDriverList {
    static constexpr int kMaxDrivers = 60;
    HACMDRIVERID ids[kMaxDrivers] = {};
    DWORD count = 0;
};

// The enabled drivers, at most 60, in the order the manager reports them.
void EnumAcmDrivers(AcmDriverList* list);
// Whether a listed driver takes the source (suggestion with the target's tag and channels, details for
// the source tag) and, unless anyTarget, suggests a format equal byte for byte to the target when asked for
// the target's bits as well (a PCM source of other bits is suggested its own).
bool CanAcmConvert(const WAVEFORMATEX* source, const WAVEFORMATEX* target, const AcmDriverList* drivers,
                   bool anyTarget);

class CStreamConverterAcm : public CStreamConverter {
public:
    // VYK_CONV_BAD_ARGUMENTS for a missing argument; VYK_CONV_NO_ACM_DRIVER when no listed driver converts
    // the source to the target; else the result of opening the stream. None on failure.
    static CStreamConverterAcm* Create(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                       const AcmDriverList* drivers, HRESULT* code);
    ~CStreamConverterAcm() override;

    // Closes what is open, finds a driver and opens the stream from the source to the target format.
    HRESULT Open();

    // Converts whole source blocks only; the result is the manager's (MMRESULT, 0 on success).
    HRESULT Convert(const VYKBUFFER& input, VYKBUFFER* output, DWORD* consumed, bool taskMemory) override;
    DWORD GetSourceBlockAlign() const override { return WaveBlockAlign(m_source.get()); }
    const WAVEFORMATEX* GetTargetFormat() const override { return m_target.get(); }
    DWORD OutputSize(DWORD n) const override;
    DWORD InputSize(DWORD n) const override;

private:
    CStreamConverterAcm(WaveFormatBuffer source, WaveFormatBuffer target, const AcmDriverList& drivers);
    bool FindDriver();
    void Close();

    WaveFormatBuffer m_source;
    WaveFormatBuffer m_target;
    AcmDriverList m_drivers;
    HACMDRIVER m_driver = nullptr;
    HACMSTREAM m_stream = nullptr;
    DWORD m_lastInputSize = 0;
    DWORD m_lastOutputSize = 0;
};

// An ACM converter between 18-byte copies of both formats (tag, channels, rate, average bytes and block
// align kept; 16 bits per sample, no extra bytes), as the wave player uses for PCM to PCM.
CStreamConverterAcm* CreateAcmConverter16Bit(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                             const AcmDriverList* drivers, HRESULT* code);
