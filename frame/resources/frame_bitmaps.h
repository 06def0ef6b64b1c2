// The frame's pictures: bitmap resources by number or name (":/frame/bitmap/<name>"; the name "VYKVELM" is
// the logo, IDB_FRAME_LOGO), and BMP files read safely.
#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>

inline constexpr int IDB_FRAME_LOGO = 133;
inline constexpr int IDB_SPLASH = 106;
inline constexpr int IDB_ABOUT_LICENCE = 172;

// The frame's bitmap resource `id` or `name`; a null image when it is missing.
QImage LoadFrameBitmap(int id);
QImage LoadFrameBitmap(const QString& name);

// Reads a BMP file into a picture and, when it has a colour table of at most 256 entries, a palette.
// False on any failure: a file shorter than its 14-byte header, one that does not start with "BM", a header
// field that reaches beyond the file (the pixel offset, the colour count, the rows) or pixels that do not
// decode. The header's pixel offset is honoured.
bool LoadBmpFile(const QString& path, QImage* bitmap, QList<QRgb>* palette);
