#include "tools/demo_store/demo_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo_store {
namespace {

// A well-mixed 32-bit hash of a sample number and a seed (a stateless noise source).
std::uint32_t mix(std::uint64_t value, std::uint32_t seed)
{
    std::uint64_t x = value * 0x9E3779B97F4A7C15ull + seed * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return std::uint32_t(x);
}

// Uniform in [-1, 1).
double white(std::int64_t sample, std::uint32_t seed)
{
    return double(mix(std::uint64_t(sample), seed)) / 2147483648.0 - 1.0;
}

constexpr double kNoteSeconds = 0.45;
constexpr int kScale[] = {0, 2, 4, 7, 9, 12, 14, 16};

double melodyValue(double baseHz, std::uint32_t seed, int channel, std::int64_t sample, double rate)
{
    const double t = double(sample) / rate;
    const auto note = std::int64_t(t / kNoteSeconds);
    const double within = t - double(note) * kNoteSeconds;
    const int step = kScale[mix(std::uint64_t(note), seed + std::uint32_t(channel)) % 8];
    const double frequency = baseHz * std::pow(2.0, step / 12.0);
    // Silent at each note's edges, so the notes join without clicks.
    const double envelope = std::pow(std::sin(std::numbers::pi * within / kNoteSeconds), 2.0);
    const double phase = 2 * std::numbers::pi * frequency * within;
    return envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase));
}

double voiceValue(std::uint32_t seed, int channel, std::int64_t sample, double rate)
{
    const std::uint32_t channelSeed = seed * 31u + std::uint32_t(channel);
    // A short moving average of white noise: a gentle low pass.
    double noise = 0;
    for (int k = 0; k < 6; ++k)
        noise += white(sample - k, channelSeed);
    noise /= 3.0;
    const double t = double(sample) / rate;
    // Phrases of 2.6 s with 0.8 s pauses; about four syllables a second within them.
    const double phrase = std::fmod(t, 3.4);
    if (phrase > 2.6) return 0.0;
    const double syllable = std::sin(std::numbers::pi * std::fmod(t * 4.1, 1.0));
    return noise * syllable * syllable * std::sin(std::numbers::pi * phrase / 2.6);
}

qint16 toSample(double value)
{
    return qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32000.0));
}

} // namespace

store_fixture::SampleSource melody(double baseHz, std::uint32_t seed)
{
    return [=](int channel, qint64 sample, DWORD rate) {
        return toSample(0.45 * melodyValue(baseHz, seed, channel, sample, double(rate)));
    };
}

store_fixture::SampleSource voiceNoise(std::uint32_t seed)
{
    return [=](int channel, qint64 sample, DWORD rate) {
        return toSample(0.5 * voiceValue(seed, channel, sample, double(rate)));
    };
}

store_fixture::SampleSource melodyOverNoise(double baseHz, std::uint32_t seed)
{
    return [=](int channel, qint64 sample, DWORD rate) {
        return toSample(0.2 * melodyValue(baseHz, seed, channel, sample, double(rate)) +
                        0.4 * voiceValue(seed, channel, sample, double(rate)));
    };
}

} // namespace demo_store
