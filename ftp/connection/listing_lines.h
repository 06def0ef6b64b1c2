// The lines of a listing as its data connection brings them: split at LF, each kept with its line end (a
// last line without one too), and bounded: kMaxLines lines, kMaxBytes bytes, and no line longer than a
// reply line may be (ReplyReader::maxLineLength).
//
// Threads: no lock; it belongs to its transfer engine and is used on the engine's thread.
#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
#include <optional>

namespace ftp {

class ListingLines {
public:
    static constexpr qsizetype kMaxLines = 200000;
    static constexpr std::int64_t kMaxBytes = 16 * 1024 * 1024;

    // A new listing: no lines, nothing received.
    void start();
    // Takes a block of the listing; each complete line is kept and handed to `line`. 0, or the code that
    // refuses the listing: FtpErrListingTooLong past a bound (a line that goes on past maxLineLength too).
    long take(const char* bytes, int n, const std::function<void(const QByteArray&)>& line);
    // The data connection has ended: a last line without LF is a line too (kept and given).
    std::optional<QByteArray> finish();
    // Drops the part of a line not yet ended.
    void dropPartial();

    const QList<QByteArray>& items() const { return m_items; }

private:
    QList<QByteArray> m_items;
    QByteArray m_partial;     // received after the last LF
    qsizetype m_scanned = 0;  // bytes of m_partial already searched for LF
    std::int64_t m_bytes = 0; // received for the listing
};

} // namespace ftp
