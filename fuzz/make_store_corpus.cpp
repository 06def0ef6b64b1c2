// Writes the seed corpus of the store-file fuzz entries from the test store writer: small files of every
// codec, complete, unclosed and cut short. Given a folder of encoded streams as well, it also writes store
// files carrying those streams, so that the decoding entry starts from audio its decoders accept.
// Usage: make_store_corpus <folder> [<streams folder>]
#include "testing/storegen/store_writer.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdio>

using namespace store_fixture;

namespace {

bool writeSeed(const QDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile out(folder.filePath(name + QStringLiteral(".wav")));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size()) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    return false;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// An MPEG-1 layer I or II "fmt " record: 48 000 Hz, 128 kbit/s, one channel.
QByteArray mpegFmt(int layer)
{
    const quint16 frame = layer == 1 ? 128 : 384;
    return le16(0x0050) + le16(1) + le32(48000) + le32(16000) + le16(frame) + le16(0) + le16(22) +
           le16(layer == 1 ? 1 : 2) + le32(128000) + le16(8) + le16(0) + le16(1) + le16(0) + le32(0) +
           le32(0);
}

// The store file of the format with its data replaced by the stream.
QByteArray carrying(const StoreFormat& format, const QByteArray& stream)
{
    StoreFile file{"Gate", fileTime(2026, 12, 13, 10), format, 100};
    QByteArray bytes = storeFileBytes(file);
    const qsizetype start = dataStartOf(file);
    bytes.truncate(start);
    bytes += stream;
    qToLittleEndian(quint32(stream.size()), bytes.data() + start - 4);
    qToLittleEndian(quint32(bytes.size() - 8), bytes.data() + 4);
    return bytes;
}

bool writeStreamSeeds(const QDir& folder, const QDir& streams)
{
    struct Stream {
        const char* name;
        StoreFormat format;
    };
    const Stream seeds[] = {{"sweep_48k_mono.mp1", StoreFormat::raw(mpegFmt(1), 16000, 128)},
                            {"sweep_48k_mono.mp2", StoreFormat::raw(mpegFmt(2), 16000, 384)},
                            {"sweep_48k_mono.mp3", StoreFormat::mp3(1)},
                            {"sweep_22k_mono.aac", StoreFormat::aac(1, 22050, 4000)},
                            {"sweep_22k_stereo.aac", StoreFormat::aac(2, 22050, 8000)}};
    for (const Stream& seed : seeds) {
        QFile in(streams.filePath(QString::fromLatin1(seed.name)));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", seed.name);
            return false;
        }
        const QString name = QString::fromLatin1(seed.name).replace(QLatin1Char('.'), QLatin1Char('_'));
        if (!writeSeed(folder, name, carrying(seed.format, in.readAll()))) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_store_corpus <folder> [<streams folder>]\n");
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
        if (!writeSeed(folder, QString::fromLatin1(seed.name), bytes)) return 1;
    }
    if (argc == 3 && !writeStreamSeeds(folder, QDir(QFile::decodeName(argv[2])))) return 1;
    return 0;
}
