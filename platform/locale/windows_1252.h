// Windows-1252, the code page of texts written on the suite's original platform (INI files, link texts,
// stored passwords, listing lines that are not UTF-8). The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 code points of the same number, so every byte string comes back.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The character of every byte.
QString fromWindows1252(const QByteArray& bytes);
// The bytes of the text, or nothing when a character has no byte there.
std::optional<QByteArray> toWindows1252(const QString& text);
// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString fromUtf8OrWindows1252(const QByteArray& bytes);

} // namespace platform
