// Pictures decoded once per process. The program and its component libraries each carry their own copy of
// the same picture resources (the skin's textures), and each module decoding its own kept one full-size
// copy per module; the store in this shared library keeps one for them all. It keeps a digest of the bytes,
// not the bytes.
//
// Threads: any; one lock guards the store. Meant for resource pictures, a set fixed by the build: entries
// stay for the life of the process.
#pragma once

#include <QByteArray>
#include <QImage>

#include <functional>

namespace platform::ui {

// The picture of `encoded`: `decode` runs for the first caller with these bytes; every later caller with
// equal bytes gets the same image data (implicitly shared, never copied). Bytes are equal by their BLAKE2b
// digest.
QImage sharedPicture(const QByteArray& encoded, const std::function<QImage(const QByteArray&)>& decode);

// The picture of `bytes` in the named format ("PNG", "BMP"), read by Qt's own reader of that format only:
// asked for a named format, Qt's image reader otherwise first asks every image format plugin, loading each
// (with their libraries) into the process. Null when the bytes are not a picture of that format.
QImage readPicture(const QByteArray& bytes, const char* format);

} // namespace platform::ui
