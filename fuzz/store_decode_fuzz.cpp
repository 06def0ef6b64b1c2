// Reads the bytes as a store file and decodes its data through the converter chain of its format, block by
// block as the disk reader does, with the MPEG decoder component registered as its installer does.
#include "fuzz/fuzz_entry.h"

#include "platform/com/apartment.h"
#include "platform/com/task_memory.h"
#include "platform/registry/registry_key.h"
#include "shared/convert/wave_converter.h"
#include "shared/store/velm_audio.h"
#include "testing/component_registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Bounds the work of one input: blocks read and bytes handed to the chain.
constexpr int kMaxBlocks = 64;
constexpr DWORD kBlockSize = 4096;

// A registry of the process's own with the decoder component in it; the apartment stays for the process.
bool prepareProcess()
{
    static QTemporaryDir registry;
    if (!registry.isValid()) return false;
    qputenv("VYK_REGISTRY_DIR", registry.path().toLocal8Bit());
    platform::Registry::dropCachedHives();
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
    if (callLibraryEntry(QStringLiteral(VYK_MPEG_DECODER_PATH), "DllRegisterServer") != S_OK) {
        std::fprintf(stderr, "the MPEG decoder component did not register\n");
        std::abort();
    }
    return true;
}

QString writeInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Fuzz_13-12-2026_01DD6E2A3C5B8000.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

// Feeds the data blocks to the chain; the bytes a call leaves come again at the front of the next block.
void decode(CVelmAudio& file, CWaveConverter& chain)
{
    if (file.SeekData(file.GetDataStart()) != 0) return;
    std::vector<BYTE> pending;
    bool atEnd = false;
    for (int block = 0; block < kMaxBlocks; ++block) {
        if (!atEnd) {
            DWORD size = kBlockSize;
            BYTE* buffer = nullptr;
            if (file.ReadData(&size, &buffer) != 0 || size == 0) atEnd = true;
            if (buffer) pending.insert(pending.end(), buffer, buffer + size);
            CoTaskMemFree(buffer);
        }
        if (pending.empty()) break;
        // A heap block of exactly the pending size, so that the sanitizer sees reads past it.
        std::vector<BYTE> input(pending);
        VYKAUDIODATA out;
        DWORD used = 0;
        const HRESULT code = chain.Convert({DWORD(input.size()), input.data()}, &out, &used);
        if (code != 0) break;
        FreeAudioData(out);
        pending.erase(pending.begin(), pending.begin() + long(std::min<std::size_t>(used, pending.size())));
        if (atEnd && used == 0) break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = prepareProcess();
    if (!ready) return 0;
    const QString path = writeInput(data, size);
    if (path.isEmpty()) return 0;

    long code = 0;
    std::unique_ptr<CVelmAudio> file(CVelmAudio::CreateVelmAudio(path, DWORD(size), &code));
    if (!file) return 0;
    HRESULT made = 0;
    std::unique_ptr<CWaveConverter> chain(CWaveConverter::Create(file->GetFormat(true), &made));
    if (chain) decode(*file, *chain);
    file->CloseData();
    return 0;
}
