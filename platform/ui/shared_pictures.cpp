/*
 * Caches decoded images process-wide, keyed by a BLAKE2b-256 digest of their encoded bytes, and
 * reads a picture with a reader held to one named format.
 */
#include "platform/ui/shared_pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImageReader>

#include <mutex>

namespace platform::ui {
namespace {

struct Store {
    std::mutex mutex;
    QHash<QByteArray, QImage> pictures; // by the digest of the encoded bytes
};

Store& store()
{
    static Store pictures;
    return pictures;
}

} // namespace

QImage sharedPicture(const QByteArray& encoded, const std::function<QImage(const QByteArray&)>& decode)
{
    Store& shared = store();
    const QByteArray key = QCryptographicHash::hash(encoded, QCryptographicHash::Blake2b_256);
    {
        std::lock_guard lock(shared.mutex);
        if (const auto it = shared.pictures.constFind(key); it != shared.pictures.cend()) return *it;
    }
    // Decoding runs outside the lock, so other lookups are not held up; two threads with the same
    // new bytes may both decode, and the first to insert wins.
    const QImage made = decode(encoded);
    std::lock_guard lock(shared.mutex);
    auto it = shared.pictures.constFind(key);
    if (it == shared.pictures.cend()) it = shared.pictures.insert(key, made); // else another thread was first
    return *it;
}

QImage readPicture(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // A buffer that cannot be opened gives a null image.
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace platform::ui
