// The bytes of link texts and of the credentials they carry. Links written on the suite's original platform
// carry Windows-1252 bytes; a text is therefore Windows-1252 when every character has a byte there, else
// UTF-8 (one rule for building and reading, so that a check value or a cipher text computed on either side
// agrees).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The Windows-1252 bytes of the text, or nothing when a character has no byte there. The five bytes the code
// page leaves undefined stand for the C1 code points of the same number.
std::optional<QByteArray> ToWindows1252(const QString& text);
QString FromWindows1252(const QByteArray& bytes);

// The bytes a link text stands for: Windows-1252 when it fits, else UTF-8.
QByteArray LinkTextBytes(const QString& text);
// The inverse for bytes that came from LinkTextBytes: UTF-8 when they are valid UTF-8 naming a character
// outside Windows-1252 (such a text is never written in Windows-1252), else Windows-1252.
QString LinkTextFromBytes(const QByteArray& bytes);
