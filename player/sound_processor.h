// CSoundProcessor: turns one decoded block (16-bit PCM, one buffer per sub-stream) into the block the
// wave output device plays: level statistics of the input channels, per-channel gains, mixing down to
// one or two output channels, and a speed change by resampling through a PCM-to-PCM conversion stream.
//
// Input channel k is channel k mod c of buffer k div c (c channels per buffer); output channels are
// interleaved 0, 1. One processor per block format.
//
// Threads: the player calls it under its state mutex; only the gains-on flag is atomic (SetGain may be
// called while another thread processes).
#pragma once

#include "platform/com/variant.h"
#include "player/player_codes.h"
#include "shared/convert/stream_converter.h"
#include "shared/convert/vyk_audio_data.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// Makes the rate converter of SetSpeed; tests replace it to make the converter fail.
using SoundConverterFactory = CStreamConverterAcm* (*)(const WAVEFORMATEX* source, const WAVEFORMATEX* target,
                                                       HRESULT* code);

class CSoundProcessor {
public:
    // None when the format is not 16-bit PCM (tag 1, two bytes per sample), buffers is not above 0 or
    // memory runs out.
    static std::unique_ptr<CSoundProcessor> Create(const WAVEFORMATEX* format, int buffers,
                                                   SoundConverterFactory factory = nullptr);
    virtual ~CSoundProcessor();
    CSoundProcessor(const CSoundProcessor&) = delete;
    CSoundProcessor& operator=(const CSoundProcessor&) = delete;

    // M from 1 to min(N, 2) (others give VYK_CONV_BAD_ARGUMENTS); applies the speed again and rebuilds the
    // mixing matrix. Gives SetSpeed's code or 0; an unchanged M does nothing.
    HRESULT SetOutputChannels(int outputChannels);
    // Channel i (false for i >= N) gets the gain clamp(v, 0, 4096) / 256.
    bool SetGain(int channel, long value);
    // 0 mean absolute level, 1 mean square, 2 root mean square, 3 activity detector; false above 3.
    bool SetAlgorithm(long algorithm);
    // The speed clamped to 0.5 .. 8; 0 on success, else the code (resampling is then off).
    HRESULT SetSpeed(float speed);
    // Frames between two analysed frames: 2 with statistics on, 0 off.
    void SetStatisticsStep(long step) { m_statisticsStep = step; }
    long GetStatisticsStep() const { return m_statisticsStep; }

    // Processes the block in place; 0 on success.
    HRESULT Process(VYKAUDIODATA* block);
    // A new array of long with the statistics of the last block; no array (and 0) with statistics off.
    HRESULT GetStatistics(std::unique_ptr<platform::SafeArray>* array) const;

    const WAVEFORMATEX& GetInputFormat() const { return m_inputFormat; }
    const WAVEFORMATEX& GetOutputFormat() const { return m_outputFormat; }
    const WAVEFORMATEX& GetConvertedFormat() const { return m_convertedFormat; }
    int GetInputChannels() const { return m_inputChannels; }
    int GetOutputChannels() const { return m_outputChannels; }
    // The speed in effect (the asked speed clamped to 0.5 .. 8).
    float GetSpeed() const { return m_speed; }
    bool IsResampling() const { return m_resampling; }
    long GetAlgorithm() const { return m_algorithm; }

private:
    CSoundProcessor() = default;

    struct Channel {
        std::vector<short> weights; // one per output channel
        float gain = 1.0f;
    };

    // Activity detector state of one input channel.
    struct Detector {
        double totalLevel = 0, totalSquares = 0, totalBlocks = 0;
        double backLevel = 0, backSquares = 0;
        double foreLevel = 0, foreSquares = 0;
        DWORD backBlocks = 0, foreBlocks = 0;
        float backCrossings = 0, backCrossingSquares = 0;
        std::array<float, 20> history{}; // history[j] = x(t - 1 - j)
    };

    void BuildMatrix();
    void Statistics(const VYKAUDIODATA& block);
    void Gains(VYKAUDIODATA& block);
    HRESULT Mix(VYKAUDIODATA& block);
    // Mix's common case, without a look at each sample's bounds: every buffer holds the block's frames and
    // each output's weights sum to a power of two. False (nothing written) otherwise.
    bool MixWhole(const VYKAUDIODATA& block, DWORD frames, BYTE* out) const;
    HRESULT Resample(VYKAUDIODATA& block);
    void InitDetector();
    void Detect(int channel, DWORD n, DWORD crossings);

    WAVEFORMATEX m_inputFormat{};
    WAVEFORMATEX m_outputFormat{};
    WAVEFORMATEX m_convertedFormat{};
    WORD m_inputChannels = 0;
    WORD m_outputChannels = 0;
    WORD m_channelsPerBuffer = 0;
    WORD m_buffers = 0;
    float m_speed = 1.0f;
    bool m_resampling = false;
    std::unique_ptr<CStreamConverterAcm> m_converter;
    SoundConverterFactory m_factory = nullptr;
    std::vector<Channel> m_channels;
    std::vector<LONG> m_columnSums;
    std::atomic<LONG> m_gainsOn{0};
    long m_algorithm = 1;
    long m_statisticsStep = 0;
    std::vector<DWORD> m_values;
    std::vector<DWORD> m_meanSquares;
    std::vector<Detector> m_detectors;
    std::array<float, 20> m_coefficients{};
    bool m_detectorReady = false;
};
