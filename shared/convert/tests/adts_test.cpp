// ADTS frame functions over the store's frames and the store's transform of flagged frames.
#include "shared/convert/adts.h"
#include "shared/convert/tests/converter_test_support.h"

using namespace converter_test;

namespace {

// A frame of the store's kind: header FF F9 5C 80, the given length, payload bytes counting up.
Bytes frame(DWORD length, bool marker = false)
{
    // Sized to at least 7 so that lengths 0 to 6 still get a whole header. The length field keeps
    // the asked length, so those frames claim fewer bytes than they hold.
    Bytes f(std::max<DWORD>(length, 7), 0);
    f[0] = 0xFF;
    f[1] = 0xF9;
    f[2] = BYTE(0x5C | (marker ? 0x02 : 0));
    f[3] = 0x80;
    // The length is split the way the readers take it back: byte 4 times 8, plus the top three
    // bits of byte 5. For 300 this gives 37 and 0x9F, and 37 * 8 + 4 = 300. Eleven bits hold at
    // most 2047.
    f[4] = BYTE(length >> 3);
    f[5] = BYTE((length & 7) << 5 | 0x1F);
    f[6] = 0xFC;
    // Payload byte i is i * 7 modulo 256, so the bytes differ by position. Any byte a transform
    // changes then shows when compared with the plain copy.
    for (std::size_t i = 7; i < f.size(); ++i)
        f[i] = BYTE(i * 7);
    return f;
}

// Concatenates the parts in order; the test streams are built from frames and junk this way.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(AdtsHeader, AcceptsOnlyTheStoredFixedValues)
{
    struct Case {
        const char* what;
        Bytes header;
        bool valid;
    } cases[] = {
        {"stored frame", {0xFF, 0xF9, 0x5C, 0x80, 0x02, 0x00, 0xFC}, true},
        {"stream marker and channel bit", {0xFF, 0xF9, 0x5F, 0x80, 0x02, 0x00, 0xFC}, true},
        {"transform flag", {0xFF, 0xF9, 0x5C, 0xA0, 0x02, 0x00, 0xFC}, true},
        {"MPEG-4 identifier", {0xFF, 0xF1, 0x5C, 0x80, 0x02, 0x00, 0xFC}, false},
        {"with CRC", {0xFF, 0xF8, 0x5C, 0x80, 0x02, 0x00, 0xFC}, false},
        {"44 100 Hz", {0xFF, 0xF9, 0x50, 0x80, 0x02, 0x00, 0xFC}, false},
        {"main profile", {0xFF, 0xF9, 0x1C, 0x80, 0x02, 0x00, 0xFC}, false},
        {"home bit", {0xFF, 0xF9, 0x5C, 0x90, 0x02, 0x00, 0xFC}, false},
    };
    // Each rejected case changes one field of the stored frame. The accepted ones change only the
    // low bits of byte 2 or bit 0x20 of byte 3, the flag the transform tests set, so these bits
    // lie outside the fixed values checked.
    for (const Case& c : cases)
        EXPECT_EQ(IsAdtsHeader(c.header.data()), c.valid) << c.what;
    // A null header is rejected rather than read.
    EXPECT_FALSE(IsAdtsHeader(nullptr));
    EXPECT_EQ(AdtsHeaderSize(), 7u);
    // The lengths read back as frame() wrote them; 2047 fills every bit of the length field.
    EXPECT_EQ(AdtsFrameLength(frame(300).data()), 300u);
    EXPECT_EQ(AdtsFrameLength(frame(2047).data()), 2047u);
}

TEST(AdtsHeader, PartialHeadersAtTheEndOfData)
{
    const Bytes ff_f9{0xFF, 0xF9};
    const Bytes ff_f1{0xFF, 0xF1};
    const Bytes three{0xFF, 0xF9, 0x50};
    // With two bytes only those two are compared: FF F9 may start a header, FF F1 cannot.
    EXPECT_TRUE(IsPartialAdtsHeader(ff_f9.data(), 2));
    EXPECT_FALSE(IsPartialAdtsHeader(ff_f1.data(), 2));
    // The third byte 0x50 already differs from the stored 0x5C, so three bytes are enough to
    // reject.
    EXPECT_FALSE(IsPartialAdtsHeader(three.data(), 3));
    // A single FF byte is enough to be a possible start.
    EXPECT_TRUE(IsPartialAdtsHeader(ff_f9.data(), 1));
    const Bytes whole = frame(20);
    // A size beyond the header size also passes when the header is valid.
    EXPECT_TRUE(IsPartialAdtsHeader(whole.data(), DWORD(whole.size())));
}

TEST(AdtsFrames, FramesAreFoundOnlyWhereTheyFit)
{
    const Bytes a = frame(40), b = frame(60), c = frame(30);
    const Bytes junk{0x12, 0xFF, 0x00, 0x34};
    struct Case {
        const char* what;
        Bytes data;
        std::vector<DWORD> offsets;
        DWORD whole;
        DWORD counted;
    } cases[] = {
        {"three frames", join({a, b, c}), {0, 40, 100}, 130, 3},
        {"junk first", join({junk, a, b}), {4, 44}, 104, 2},
        {"partial frame after the last", join({a, b, Bytes(c.begin(), c.begin() + 12)}), {0, 40}, 100, 3},
        {"partial header after the last", join({a, b, Bytes(c.begin(), c.begin() + 3)}), {0, 40}, 100, 2},
        {"header lying about its length", join({frame(50), Bytes(10, 0), a}), {60}, 100, 2},
        {"nothing", Bytes(50, 0x33), {}, 0, 0},
    };
    // List gives the frames that fit, and Find gives the first of them or -1. Whole is the end of
    // the last listed frame measured from the start of data, so junk in front counts (4 + 40 + 60
    // = 104). Count differs where data ends: a whole header with a cut body counts (3), three
    // header bytes do not (2). In the lying case Count gives 2 while List holds only the frame at
    // 60, since the frame at 0 ends at 50 on zeros.
    for (const Case& c : cases) {
        std::vector<DWORD> offsets;
        EXPECT_EQ(ListAdtsFrames(c.data.data(), DWORD(c.data.size()), &offsets), S_OK) << c.what;
        EXPECT_EQ(offsets, c.offsets) << c.what;
        EXPECT_EQ(AdtsWholeFramesLength(c.data.data(), DWORD(c.data.size())), c.whole) << c.what;
        EXPECT_EQ(CountAdtsFrames(c.data.data(), DWORD(c.data.size())), c.counted) << c.what;
        EXPECT_EQ(FindAdtsFrame(c.data.data(), DWORD(c.data.size())),
                  c.offsets.empty() ? -1 : std::ptrdiff_t(c.offsets[0]))
            << c.what;
    }

    // The list starts non-empty. A null pointer yields E_POINTER before the list is looked at. A
    // zero size yields E_INVALIDARG, and so does a list that already holds entries.
    std::vector<DWORD> offsets{1};
    const Bytes data = join({a, b});
    EXPECT_EQ(ListAdtsFrames(nullptr, 10, &offsets), E_POINTER);
    EXPECT_EQ(ListAdtsFrames(data.data(), 10, nullptr), E_POINTER);
    EXPECT_EQ(ListAdtsFrames(data.data(), 0, &offsets), E_INVALIDARG);
    EXPECT_EQ(ListAdtsFrames(data.data(), DWORD(data.size()), &offsets), E_INVALIDARG) << "list not empty";
}

// Lengths 0 to 6 name no frame: no walk stands still on them and none reports a frame there.
TEST(AdtsFrames, LengthsBelowTheHeaderSizeNameNoFrame)
{
    // Each frame(length) here is 7 bytes holding a length below 7. The two short frames sit at 0
    // and 7 and the 40-byte frame at 14, so Whole is 14 + 40 = 54.
    for (DWORD length = 0; length < 7; ++length) {
        Bytes data = join({frame(length), frame(length), frame(40)});
        EXPECT_FALSE(IsAdtsFrameAt(data.data(), DWORD(data.size()))) << length;
        EXPECT_EQ(FindAdtsFrame(data.data(), DWORD(data.size())), 14) << length;
        EXPECT_EQ(CountAdtsFrames(data.data(), DWORD(data.size())), 1u) << length << ": stops at the first";
        EXPECT_EQ(AdtsWholeFramesLength(data.data(), DWORD(data.size())), 54u) << length;

        // The transform walk stops at the short frame: the frame after it is not reached.
        const Bytes plain = join({frame(40), frame(length), frame(40)});
        // The plain data puts a short frame at 40 and a 40-byte frame at 47.
        Bytes stored = plain;
        EXPECT_EQ(TransformAdtsFrames(stored.data(), DWORD(stored.size())), 1u) << length;
        // Sets the transform flag (byte 3, bit 0x20) by hand on the short frame at 40 and on the
        // frame at 47. Restore stops at the short frame just as transform does, so only the frame
        // at 0 is restored and the flag at 47 stays set.
        stored[43] |= 0x20;
        stored[50] |= 0x20;
        EXPECT_EQ(RestoreAdtsFrames(stored.data(), DWORD(stored.size())), 1u) << length;
        EXPECT_FALSE(IsAdtsTransformed(&stored[0]));
        EXPECT_TRUE(IsAdtsTransformed(&stored[47])) << length;
    }
}

TEST(AdtsFrames, StreamMarkerAndTransformFlag)
{
    Bytes f = frame(20);
    // Setting the marker keeps a valid header. Clearing it gives back the exact bytes of
    // frame(20), so the marker changes no other bit and is not the transform flag.
    EXPECT_FALSE(IsAdtsStreamMarker(f.data()));
    SetAdtsStreamMarker(f.data());
    EXPECT_TRUE(IsAdtsStreamMarker(f.data()));
    EXPECT_TRUE(IsAdtsHeader(f.data()));
    SetAdtsStreamMarker(f.data(), false);
    EXPECT_EQ(f, frame(20));
    EXPECT_FALSE(IsAdtsTransformed(f.data()));
}

TEST(AdtsTransform, RestoresWhatTheWriterTransformedOnceOnly)
{
    // Frames of 13, 100, 12 and 40 bytes lie at 0, 13, 113 and 125.
    const Bytes plain = join({frame(13), frame(100), frame(12), frame(40)});
    Bytes stored = plain;
    // A frame of 12 bytes has no room for the five bytes: it is never flagged.
    EXPECT_EQ(TransformAdtsFrames(stored.data(), DWORD(stored.size())), 3u);
    for (std::size_t at : {0, 13, 125})
        EXPECT_TRUE(IsAdtsTransformed(&stored[at])) << at;
    EXPECT_FALSE(IsAdtsTransformed(&stored[113]));
    // Only bytes 8 to 12 and the flag of the flagged frames change.
    std::vector<bool> may(plain.size(), false);
    // Each flagged frame may change byte 3 for the flag and bytes 8 to 12, so 13 bytes is the
    // smallest frame with room.
    for (std::size_t at : {0, 13, 125}) {
        may[at + 3] = true;
        for (std::size_t i = 8; i <= 12; ++i)
            may[at + i] = true;
    }
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (!may[i]) {
            EXPECT_EQ(stored[i], plain[i]) << i;
        }
    // Bytes 21 to 25 are bytes 8 to 12 of the frame at 13, so the transform must really change
    // them.
    EXPECT_NE(Bytes(stored.begin() + 21, stored.begin() + 26), Bytes(plain.begin() + 21, plain.begin() + 26));

    EXPECT_EQ(TransformAdtsFrames(stored.data(), DWORD(stored.size())), 0u)
        << "flagged frames stay as they are";
    // Restore clears the flags, so the data matches plain again and a further restore finds
    // nothing flagged.
    EXPECT_EQ(RestoreAdtsFrames(stored.data(), DWORD(stored.size())), 3u);
    EXPECT_EQ(stored, plain);
    EXPECT_EQ(RestoreAdtsFrames(stored.data(), DWORD(stored.size())), 0u)
        << "a second restore changes nothing";
    EXPECT_EQ(stored, plain);
}

TEST(AdtsTransform, FramesThatDoNotFitAreLeftAlone)
{
    // The last frame's header says 40 bytes, 20 are there: restoring must not write past the data.
    Bytes stored = join({frame(30), frame(40)});
    // Both frames are transformed. Cutting at 50 leaves the second frame 20 of its 40 bytes, with
    // its bytes 8 to 12 (at 38 to 42) inside the cut.
    TransformAdtsFrames(stored.data(), DWORD(stored.size()));
    std::vector<BYTE> cut(stored.begin(), stored.begin() + 50);
    const Bytes before = cut;
    // Only the first frame is restored. The second keeps its flag and bytes even though its five
    // bytes are in reach.
    EXPECT_EQ(RestoreAdtsFrames(cut.data(), DWORD(cut.size())), 1u);
    EXPECT_EQ(Bytes(cut.begin() + 30, cut.end()), Bytes(before.begin() + 30, before.end()));
}

} // namespace
