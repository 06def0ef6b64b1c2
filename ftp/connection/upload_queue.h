// The memory upload's queue: two slots, the buffer being sent and the next one, and whether the caller's
// last packet has come (then the upload ends once both slots are empty).
//
// Threads: no lock; it belongs to its transfer engine and is used on the engine's thread.
#pragma once

#include <QByteArray>

#include <utility>

namespace ftp {

class UploadQueue {
public:
    void clear()
    {
        m_current.clear();
        m_next.clear();
        m_last = false;
    }
    // Non-empty bytes go into the next slot.
    void put(const QByteArray& bytes)
    {
        if (!bytes.isEmpty()) m_next = bytes;
    }
    bool nextFull() const { return !m_next.isEmpty(); }
    void setLast(bool last) { m_last = last; }
    // Both slots are empty and the last packet has come.
    bool ended() const { return m_current.isEmpty() && m_next.isEmpty() && m_last; }
    // 2 with no current buffer, 1 with a current one only, 0 with both.
    long available() const
    {
        if (m_current.isEmpty()) return 2;
        return m_next.isEmpty() ? 1 : 0;
    }
    // What goes next: the current buffer, filled from the next slot when it is empty; empty when both are.
    const QByteArray& front()
    {
        if (m_current.isEmpty()) m_current = std::exchange(m_next, {});
        return m_current;
    }
    // `n` bytes of the front have been sent.
    void consume(int n) { m_current.remove(0, n); }

private:
    QByteArray m_current;
    QByteArray m_next;
    bool m_last = false;
};

} // namespace ftp
