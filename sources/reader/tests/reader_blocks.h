// The tests of the store readers (disk and web): a time of the test day and one block as a reader hands it
// out, its buffers copied and freed.
#pragma once

#include "platform/com/task_memory.h"
#include "sources/reader/store_audio_reader.h"
#include "testing/storegen/store_writer.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <functional>

namespace reader_test {

// h:m:s on 13 Dec 2026, the day of the readers' tests.
inline FILETIME at(int h, int m, int s)
{
    return store_fixture::fileTime(2026, 12, 13, h, m, s);
}

struct Block {
    long code = 0;
    QByteArray bytes;
    LONG position = 0;
    WORD formatTag = 0;
    DWORD streams = 0;
};

using BlockRead = std::function<long(VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position)>;

// A failed read hands out no format.
inline Block readBlock(const BlockRead& read)
{
    VYKAUDIODATA data;
    WAVEFORMATEX* format = nullptr;
    Block block;
    block.code = read(&data, &format, &block.position);
    block.streams = data.dwCount;
    for (DWORD i = 0; i < data.dwCount; ++i)
        block.bytes.append(reinterpret_cast<const char*>(data.pBuffers[i].pBuffer),
                           int(data.pBuffers[i].dwSize));
    if (format) block.formatTag = format->wFormatTag;
    if (block.code != 0) {
        EXPECT_EQ(format, nullptr);
    }
    FreeAudioData(data);
    CoTaskMemFree(format);
    return block;
}

inline Block readBlock(CStoreAudioReader& reader)
{
    return readBlock([&](VYKAUDIODATA* data, WAVEFORMATEX** format, LONG* position) {
        return reader.ReadBlock(data, format, position);
    });
}

} // namespace reader_test
