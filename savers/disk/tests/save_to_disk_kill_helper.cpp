// A process that saves a range and is killed in the middle of it: it opens the day through
// "VYK.OpenFromDisk" (registered in the registry of VYK_REGISTRY_DIR by the test), saves the range with
// CSaveToDisk and, when the worker is about to write the audio of its first file, writes "w" to its standard
// output and blocks that write for ever.
//
//     save_to_disk_kill_helper <source folder> <location> <day DATE> <from ms> <to ms> <destination>
//                              unnamed|hidden
//
// "hidden" refuses unnamed files, as file systems without O_TMPFILE do.
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "savers/disk/save_to_disk.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class BlockingFileSystem : public StoreFileSystem {
public:
    explicit BlockingFileSystem(bool refuseUnnamed) : m_refuseUnnamed(refuseUnnamed) {}

    int open(const char* path, int flags, mode_t mode) override
    {
        if (m_refuseUnnamed && (flags & O_TMPFILE) == O_TMPFILE) return -EOPNOTSUPP;
        return StoreFileSystem::open(path, flags, mode);
    }
    long write(int fd, const void* data, std::size_t size, off_t offset) override
    {
        // The first write is the header; the second the first block of audio.
        if (++m_writes == 2) {
            (void)!::write(STDOUT_FILENO, "w", 1);
            for (;;)
                ::pause();
        }
        return StoreFileSystem::write(fd, data, size, offset);
    }

private:
    bool m_refuseUnnamed;
    int m_writes = 0; // the worker's thread alone writes
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 8) return 2;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
    ComPtr<IVYKAudioInfo> audio;
    if (FAILED(platform::createInstance(QStringLiteral("VYK.OpenFromDisk"), audio))) return 4;
    HRESULT hr = audio->put_Path(QStringLiteral("file://") + QString::fromLocal8Bit(argv[1]));
    if (SUCCEEDED(hr)) hr = audio->put_Location(QString::fromLocal8Bit(argv[2]));
    if (SUCCEEDED(hr)) hr = audio->put_Date(QByteArray(argv[3]).toDouble());
    if (SUCCEEDED(hr)) hr = audio->OpenAudio();
    if (SUCCEEDED(hr)) hr = audio->SetRangePositions(LONG(atol(argv[4])), LONG(atol(argv[5])));
    ComPtr<CSaveToDisk> saver;
    if (SUCCEEDED(hr)) hr = CSaveToDisk::create(saver);
    if (FAILED(hr)) return 5;
    BlockingFileSystem fs(QByteArray(argv[7]) == "hidden");
    saver->setFileSystem(&fs);
    hr = saver->put_Audio(audio.get());
    if (SUCCEEDED(hr)) hr = saver->put_Path(QStringLiteral("file://") + QString::fromLocal8Bit(argv[6]));
    if (SUCCEEDED(hr)) hr = saver->Save();
    if (FAILED(hr)) return 6;
    for (;;)
        ::pause();
}
