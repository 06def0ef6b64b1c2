// The foot control's input reports: see pedal_report_reader.h.
#include "panel/foot_control/pedal_report_reader.h"

#include <cassert>
#include <cstring>

unsigned PedalReportReader::codeOfBits(bool bit0, bool bit1, bool bit2)
{
    // Bit 1 overrides the others; otherwise bits 0 and 2 are ORed, so bits 0 and 2 together give 1
    // | 2 = 3.
    return (bit1 ? 3u : (bit0 ? 1u : 0u)) | (bit2 ? 2u : 0u);
}

int PedalReportReader::readSize() const
{
    if (reportLength_ == 0) return kUndecidedRead;
    // Largest multiple of the report length within 49 bytes, less the kept bytes: 3-byte reports
    // give 48, or 47 with one byte kept.
    return kMaximumRead / reportLength_ * reportLength_ - keptLength_;
}

void PedalReportReader::decideReportLength(int length)
{
    if (length % 6 == 0) return;
    if (length % 2 == 0)
        reportLength_ = 2;
    else if (length % 3 == 0)
        reportLength_ = 3;
}

std::optional<unsigned> PedalReportReader::take(int length)
{
    assert(length >= 0 && length <= readSize());
    if (reportLength_ == 0) {
        decideReportLength(length);
        if (reportLength_ == 0) return std::nullopt;
    }
    // With 3-byte reports, 1 kept byte plus 4 read gives total 5, whole 3 and 2 kept; the pedals
    // come from the last whole report.
    const int total = keptLength_ + length;
    const int whole = total / reportLength_ * reportLength_;
    keptLength_ = total - whole;
    if (whole == 0) return std::nullopt;
    const auto pedals = static_cast<unsigned char>(buffer_[whole - reportLength_ + 1]);
    std::memmove(buffer_, buffer_ + whole, std::size_t(keptLength_));
    const bool bits[3] = {(pedals & 1u) != 0, (pedals & 2u) != 0, (pedals & 4u) != 0};
    if (std::memcmp(bits, bits_, sizeof bits) == 0) return std::nullopt;
    std::memcpy(bits_, bits, sizeof bits);
    return codeOfBits(bits[0], bits[1], bits[2]);
}
