// Turns the foot control's input reports into pedal codes.
//
// Reports are 2 or 3 bytes long; the second byte holds the pedals (bits 0, 1, 2). The length of a report is
// decided from the first read whose length tells it: a multiple of 6 leaves it open, another even length
// decides 2, a multiple of 3 decides 3. Once decided, every read asks for a multiple of the report length,
// and a report that a read ends in the middle of is kept and completed by the next read, so that reads never
// misalign. Only the last whole report of a read counts.
//
// Threads: used by one thread (the polling thread).
#pragma once

#include <optional>

class PedalReportReader {
public:
    // The most bytes one read may ask for, and what is asked while the report length is open (a multiple of
    // both report lengths).
    static constexpr int kMaximumRead = 49;
    static constexpr int kUndecidedRead = 48;

    // The pedal code of the three pedal bits: bit 1 gives 3; else bit 0 gives 1; bit 2 adds 2.
    static unsigned codeOfBits(bool bit0, bool bit1, bool bit2);

    // Where the next read writes its bytes, and how many it may write.
    char* readBuffer() { return buffer_ + keptLength_; }
    int readSize() const;

    // Takes the `length` bytes just written at readBuffer(): the new code when the pedal bits have changed.
    std::optional<unsigned> take(int length);

    // Forgets a kept partial report (the device was closed); the report length stays decided.
    void dropPartialReport() { keptLength_ = 0; }

    // 0 while open.
    int reportLength() const { return reportLength_; }

private:
    // Decides the report length from a read's length, when it tells it.
    void decideReportLength(int length);

    char buffer_[100] = {};
    int keptLength_ = 0;
    int reportLength_ = 0;
    bool bits_[3] = {false, false, false};
};
