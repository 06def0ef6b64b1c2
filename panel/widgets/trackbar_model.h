// The state of a trackbar, as the range and level sliders keep it: range, position (clamped to the range),
// selection and tics. Tics are kept sorted (the snapping and hover rules walk them in order) and may lie
// outside the range, since breaks can arrive before the length.
#pragma once

#include <vector>

class TrackbarModel {
public:
    void setRange(int minimum, int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    // Clamped to the range.
    void setPos(int pos);
    int pos() const { return m_pos; }

    void setSelection(int start, int end);
    int selectionStart() const { return m_selStart; }
    int selectionEnd() const { return m_selEnd; }

    void setTic(int tic);
    void clearTics() { m_tics.clear(); }
    int numTics() const { return int(m_tics.size()); }
    int ticAt(int index) const { return m_tics[std::size_t(index)]; }
    const std::vector<int>& tics() const { return m_tics; }

    // Which way a drag moved: up when the position grew since the last step, down when it shrank.
    enum class Direction { None, Up, Down };
    static Direction directionOf(int pos, int lastPos);

    // The drag snapping rule over (lo, hi) with `divisor`: moving up, the first tic t >= pos with
    // t - pos < (hi - lo) / divisor; moving down, the last tic 0 <= t <= pos with pos - t below that step;
    // else pos. No movement, Alt held or divisor 0 give pos.
    int snapToTic(int pos, Direction direction, int lo, int hi, int divisor, bool altHeld) const;

private:
    int m_min = 0;
    int m_max = 100;
    int m_pos = 0;
    int m_selStart = 0;
    int m_selEnd = 0;
    std::vector<int> m_tics;
};
