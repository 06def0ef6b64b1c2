// Writes the seed corpus of the store-file fuzzer from the test store writer: small files of every codec,
// complete, unclosed and cut short. Usage: make_store_corpus <folder>
#include "testing/store_writer.h"

#include <QDir>
#include <QFile>
#include <cstdio>

using namespace store_fixture;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_store_corpus <folder>\n");
        return 2;
    }
    const QDir folder(QFile::decodeName(argv[1]));
    const FILETIME start = fileTime(2026, 12, 13, 10);
    struct Seed {
        const char* name;
        StoreFile file;
    };
    StoreFile pcm{"Gate", start, StoreFormat::pcm(1, 8000, 8), 100};
    StoreFile ima{"Gate", start, StoreFormat::imaAdpcm(2, 8000), 70};
    StoreFile quad{"Gate", start, StoreFormat::imaAdpcm(4, 8000, 0x4489), 130};
    StoreFile mp3{"Gate", start, StoreFormat::mp3(1), 50};
    StoreFile aac{"Gate", start, StoreFormat::aac(2, 8000, 2000), 100};
    StoreFile unclosed = pcm;
    unclosed.unclosed = true;
    StoreFile cut = ima;
    cut.truncateAt = 100;
    StoreFile bare = pcm;
    bare.extraChunks = false;
    const Seed seeds[] = {{"pcm8", pcm}, {"ima_stereo", ima},    {"ima_quad", quad}, {"mp3", mp3},
                          {"aac", aac},  {"unclosed", unclosed}, {"cut", cut},       {"bare", bare}};
    for (const Seed& seed : seeds) {
        QByteArray bytes = storeFileBytes(seed.file);
        if (seed.file.truncateAt >= 0) bytes.truncate(seed.file.truncateAt);
        QFile out(folder.filePath(QString::fromLatin1(seed.name) + ".wav"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
