// Throughput of the converter chain against the decoding libraries called directly: the same stream, read the
// same way in the same blocks (about a quarter of a second each), from store bytes to the same 16-bit PCM,
// handed on a block at a time. The chain is made for each run (a stream is one file); the decoder component's
// library is loaded once before, as for every file of a program but its first. The runs of the chain and of
// the library alternate (which goes first alternates too), kRounds of each, and each run's CPU time (of this
// thread) is taken; the medians are compared, with the load beside them. Audio x is how many seconds of audio
// one second of CPU decodes. IMA ADPCM (four channels) has no library of its own and is shown alone.
//
//     cmake --preset release && cmake --build --preset release --target converter_bench &&
//     taskset -c 2,3 build/release/bin/converter_bench
//
// Target: the chain takes at most 1.1 x the library's CPU time for each codec. Exit status 1 when it takes
// longer, 2 when the PCM the two make differs in size.
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "shared/convert/wave_converter.h"
#include "testing/mpeg_reference_decode.h"
#include "testing/storegen/store_writer.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <neaacdec.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes fixture(const std::string& name)
{
    std::ifstream in(std::string(VYK_CONVERTER_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes repeat(const Bytes& b, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Ten seconds of each codec.
struct Streams {
    Bytes mp3 = repeat(fixture("sweep_48k_mono.mp3"), 40);   // 0.288 s a copy
    Bytes aac = repeat(fixture("sweep_22k_stereo.aac"), 20); // 0.557 s a copy
    Bytes ima;
    Bytes imaFormat;
    double mp3Seconds = 40 * 12 * 1152 / 48000.0;
    double aacSeconds = 20 * 12 * 1024 / 22050.0;
    double imaSeconds = 10.0;
    Streams()
    {
        const auto f = store_fixture::StoreFormat::imaAdpcm(4, 22050);
        ima = [&] {
            const QByteArray a = store_fixture::audioData(f, 10000);
            return Bytes(a.begin(), a.end());
        }();
        imaFormat.assign(f.fmt.begin(), f.fmt.end());
        imaSeconds = double(ima.size()) / f.bytesPerSecond;
    }
};
const Streams& streams()
{
    static const Streams s;
    return s;
}

Bytes mp3Format()
{
    MPEGLAYER3WAVEFORMAT f{};
    f.wfx = {WAVE_FORMAT_MPEGLAYER3, 1, 48000, 16000, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES};
    f.wID = MPEGLAYER3_ID_MPEG;
    f.nBlockSize = 384;
    f.nFramesPerBlock = 1;
    const auto* p = reinterpret_cast<const BYTE*>(&f);
    return Bytes(p, p + sizeof f);
}
Bytes aacFormat()
{
    WAVEFORMATEX f{0x0180, 2, 22050, 8000, 1, 16, 0};
    const auto* p = reinterpret_cast<const BYTE*>(&f);
    return Bytes(p, p + sizeof f);
}

// Reads a stream in blocks of blockSize new bytes as an audio source reads a file: each block is copied into
// the reader's buffer behind the bytes its consumer left unread. Both sides of a comparison read through it.
class BlockReader {
public:
    BlockReader(const Bytes& stream, std::size_t blockSize)
        : m_stream(stream), m_blockSize(blockSize), m_buffer(blockSize + 4096)
    {
    }
    // The unread bytes and the next block behind them; false at the end of the stream.
    bool next(BYTE*& data, std::size_t& size)
    {
        if (m_next >= m_stream.size()) return false;
        const std::size_t n = std::min(m_blockSize, m_stream.size() - m_next);
        if (m_kept + n > m_buffer.size()) m_buffer.resize(m_kept + n);
        std::memcpy(m_buffer.data() + m_kept, m_stream.data() + m_next, n);
        m_next += n;
        data = m_buffer.data();
        size = m_kept + n;
        return true;
    }
    // The consumer took `used` of the `size` bytes next gave; the rest comes again first.
    void consume(std::size_t used, std::size_t size)
    {
        m_kept = size - used;
        std::memmove(m_buffer.data(), m_buffer.data() + used, m_kept);
    }

private:
    const Bytes& m_stream;
    const std::size_t m_blockSize;
    Bytes m_buffer;
    std::size_t m_next = 0;
    std::size_t m_kept = 0;
};

// Feeds the stream to the chain in blocks as an audio source reads them; the PCM bytes made. The runs are
// functions of their own so that a profiler can count each alone.
[[gnu::noinline]] std::size_t runChain(const Bytes& format, const Bytes& stream, std::size_t blockSize)
{
    HRESULT code = 0;
    std::unique_ptr<CWaveConverter> chain(
        CWaveConverter::Create(reinterpret_cast<const WAVEFORMATEX*>(format.data()), &code));
    if (!chain) return 0;
    std::size_t pcm = 0;
    BlockReader reader(stream, blockSize);
    BYTE* data = nullptr;
    std::size_t size = 0;
    while (reader.next(data, size)) {
        VYKAUDIODATA out;
        DWORD used = 0;
        if (chain->Convert({DWORD(size), data}, &out, &used) != 0) break;
        pcm += std::size_t(out.dwBytes) * out.dwCount;
        benchmark::DoNotOptimize(out.pBuffers[0].pBuffer);
        FreeAudioData(out);
        reader.consume(used, size);
    }
    return pcm;
}

// Registers the decoder component into a registry of the run's own and makes one chain, which loads its
// library.
struct ComSetup {
    QTemporaryDir dir;
    ComSetup()
    {
        setenv("VYK_REGISTRY_DIR", dir.path().toUtf8().constData(), 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (void* module = dlopen(VYK_MPEG_DECODER_PATH, RTLD_NOW | RTLD_LOCAL)) {
            if (auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"))) entry();
            dlclose(module);
        }
        HRESULT code = 0;
        const Bytes format = mp3Format();
        delete CWaveConverter::Create(reinterpret_cast<const WAVEFORMATEX*>(format.data()), &code);
    }
};

constexpr std::size_t kMp3Block = 4000; // 0.25 s at 16 000 bytes a second
constexpr std::size_t kAacBlock = 2000; // 0.25 s at 8000 bytes a second

// The library fed each block whole; the PCM of its frames gathered into one block, as the chain hands it on.
[[gnu::noinline]] std::size_t runDirectMp3(const Bytes& s, std::size_t blockSize)
{
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD, 0);
    mpg123_format_none(h);
    mpg123_format(h, 48000, MPG123_MONO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    std::size_t pcm = 0;
    BlockReader reader(s, blockSize);
    BYTE* data = nullptr;
    std::size_t size = 0;
    while (reader.next(data, size)) {
        mpg123_feed(h, data, size);
        reader.consume(size, size);
        Bytes block;
        block.reserve(16 * 1152 * 2);
        store_fixture::mpegDecodeFed(h, block);
        pcm += block.size();
        benchmark::DoNotOptimize(block.data());
    }
    mpg123_delete(h);
    return pcm;
}

// The library given each whole ADTS frame of a block (a frame cut off at its end comes again with the next).
[[gnu::noinline]] std::size_t runDirectAac(const Bytes& s, std::size_t blockSize)
{
    NeAACDecHandle h = NeAACDecOpen();
    NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h);
    c->outputFormat = FAAD_FMT_16BIT;
    c->dontUpSampleImplicitSBR = 1;
    NeAACDecSetConfiguration(h, c);
    bool initialised = false;
    std::size_t pcm = 0;
    BlockReader reader(s, blockSize);
    BYTE* data = nullptr;
    std::size_t size = 0;
    while (reader.next(data, size)) {
        if (!initialised) {
            unsigned long rate = 0;
            unsigned char channels = 0;
            initialised = NeAACDecInit(h, data, DWORD(size), &rate, &channels) >= 0;
        }
        Bytes block;
        block.reserve(16 * 4096);
        std::size_t at = 0;
        while (at + 7 <= size) {
            const std::size_t len = (std::size_t(data[at + 4]) << 3) | (data[at + 5] >> 5);
            if (len < 7 || at + len > size) break;
            NeAACDecFrameInfo info{};
            auto* out = static_cast<const BYTE*>(NeAACDecDecode(h, &info, data + at, DWORD(len)));
            if (info.error) break;
            if (out) block.insert(block.end(), out, out + info.samples * 2);
            at += len;
        }
        reader.consume(at, size);
        pcm += block.size();
        benchmark::DoNotOptimize(block.data());
    }
    NeAACDecClose(h);
    return pcm;
}

constexpr int kRounds = 21;
constexpr double kChainTarget = 1.1; // the chain's CPU time against the library's

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double loadAverage()
{
    double load[1] = {0};
    getloadavg(load, 1);
    return load[0];
}

// One run: the PCM bytes it made; its CPU milliseconds are added to `ms`.
using Run = std::function<std::size_t()>;

std::size_t timed(const Run& run, std::vector<double>& ms)
{
    const double before = threadCpuMs();
    const std::size_t pcm = run();
    ms.push_back(threadCpuMs() - before);
    return pcm;
}

// The chain against the library, alternating; false when the target is missed. *sameOutput false when the
// two made PCM of different sizes.
bool compare(const char* name, double seconds, const Run& chain, const Run& library, bool* sameOutput)
{
    std::vector<double> chainMs, libraryMs;
    std::size_t chainPcm = 0, libraryPcm = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool chainTurn : {round % 2 == 0, round % 2 == 1}) {
            if (chainTurn)
                chainPcm = timed(chain, chainMs);
            else
                libraryPcm = timed(library, libraryMs);
        }
    }
    const double c = median(chainMs), l = median(libraryMs), ratio = c / l;
    const bool met = ratio <= kChainTarget;
    *sameOutput = *sameOutput && chainPcm == libraryPcm;
    std::printf("%-5s %5.1f s of audio: chain %7.2f ms CPU (audio x%4.0f), library %7.2f ms (audio x%4.0f); "
                "chain x%.3f the library's (target <= %.1f): %s; PCM %zu and %zu bytes; load %.1f\n",
                name, seconds, c, seconds * 1000 / c, l, seconds * 1000 / l, ratio, kChainTarget,
                met ? "met" : "NOT MET", chainPcm, libraryPcm, loadAverage());
    std::fflush(stdout);
    return met;
}

} // namespace

int main()
{
    ComSetup com;
    const Streams& s = streams();
    std::printf("medians of %d runs each, the chain's and the library's in turn\n", kRounds);
    bool same = true;
    bool met = compare(
        "MP3", s.mp3Seconds, [&] { return runChain(mp3Format(), s.mp3, kMp3Block); },
        [&] { return runDirectMp3(s.mp3, kMp3Block); }, &same);
    met = compare(
              "AAC", s.aacSeconds, [&] { return runChain(aacFormat(), s.aac, kAacBlock); },
              [&] { return runDirectAac(s.aac, kAacBlock); }, &same) &&
          met;
    Bytes format = s.imaFormat;
    if (format.size() < sizeof(WAVEFORMATEX)) format.resize(sizeof(WAVEFORMATEX), 0);
    const std::size_t block = reinterpret_cast<const WAVEFORMATEX*>(format.data())->nAvgBytesPerSec / 4;
    std::vector<double> imaMs;
    std::size_t imaPcm = 0;
    for (int round = 0; round < kRounds; ++round)
        imaPcm = timed([&] { return runChain(format, s.ima, block); }, imaMs);
    std::printf("IMA ADPCM (4 channels) %5.1f s of audio: chain %7.2f ms CPU (audio x%4.0f), no library to "
                "compare; PCM %zu bytes\n",
                s.imaSeconds, median(imaMs), s.imaSeconds * 1000 / median(imaMs), imaPcm);
    if (!same) std::printf("the chain and the library made PCM of different sizes\n");
    CoUninitialize();
    return !same ? 2 : met ? 0 : 1;
}
