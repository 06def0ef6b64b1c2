// IVYKSystemInfo of an audio object over a store reader: the head of name and version, the lines of the open
// audio, and the lines as the array of strings the interface gives.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "sources/reader/store_audio_reader.h"

#include <QStringList>

// "<name>\t" and the version of the library that holds `moduleAddress` (not of the program that loaded it).
QStringList SourceInfoHead(const QString& name, const void* moduleAddress);

// The open audio's size, length, extent and range (times in `style` of FormatDateTime), format and channels.
// The object's state lock held.
void AppendAudioLines(QStringList& lines, CStoreAudioReader& reader, int style, SHORT channels);

// The lines as a VT_BSTR array; E_OUTOFMEMORY where it cannot be made.
HRESULT SystemInfoArray(const QStringList& lines, Variant* result);
