// The local file of a transfer: one open descriptor with the handle semantics the engine was written for.
// Data is read and written at the file's current position; the position may lie beyond the end (a write
// there fills the gap with zeros); setEnd truncates or extends the file at the position. Sizes and positions
// are 64-bit here; the interface's 32-bit limits are the engine's to check.
// Threads: no lock; it belongs to its transfer engine and is used on the engine's thread.
#pragma once

#include <QString>

#include <cstdint>

namespace ftp {

class LocalFile {
public:
    enum class Mode {
        ReadExisting, // an existing file, for reading
        CreateAlways, // created, or truncated when it exists, for writing
        OpenAlways,   // opened, or created when missing, for writing; position 0
    };

    LocalFile() = default;
    ~LocalFile() { close(); }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // Closes a file that is open first. False when it cannot be opened.
    bool open(const QString& path, Mode mode);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // The position; -1 when there is no file.
    std::int64_t position() const;
    // Moves to an absolute position (beyond the end allowed); false for a negative one or a failure.
    bool seek(std::int64_t position);
    // Moves to the end; the new position (the size), or -1.
    std::int64_t seekToEnd();
    // The file's size, or -1.
    std::int64_t size() const;
    // Truncates or extends (with zeros) the file to end at the position.
    bool setEnd();
    // Reads at most length bytes at the position: the count (0 at the end), or -1 for a read error.
    std::int64_t read(char* buffer, std::int64_t length);
    // Writes length bytes at the position: how many were written before a failure (length when all were).
    std::int64_t write(const char* data, std::int64_t length);
    // The errno of the last failed open, read or write (0 before any).
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

} // namespace ftp
