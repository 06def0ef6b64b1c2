#include "platform/ui/shared_pictures.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>

#include <mutex>

namespace platform::ui {
namespace {

struct Store {
    std::mutex mutex;
    QMultiHash<size_t, SharedPicture> pictures; // by the hash of the encoded bytes
};

Store& store()
{
    static Store pictures;
    return pictures;
}

} // namespace

SharedPicture sharedPicture(const QByteArray& encoded, const std::function<QImage(const QByteArray&)>& decode)
{
    Store& shared = store();
    const size_t key = qHash(encoded);
    {
        std::lock_guard lock(shared.mutex);
        for (auto it = shared.pictures.constFind(key); it != shared.pictures.cend() && it.key() == key; ++it)
            if (it->encoded == encoded) return *it;
    }
    SharedPicture made{encoded, decode(encoded)};
    std::lock_guard lock(shared.mutex);
    for (auto it = shared.pictures.constFind(key); it != shared.pictures.cend() && it.key() == key; ++it)
        if (it->encoded == encoded) return *it; // another thread decoded it meanwhile
    shared.pictures.insert(key, made);
    return made;
}

QImage readPicture(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace platform::ui
