/*
 * Keeps a trackbar's range, position, selection and sorted tics, and snaps dragged positions to
 * nearby tics. The position is re-clamped whenever the range changes.
 */
#include "panel/widgets/trackbar_model.h"

#include <algorithm>

void TrackbarModel::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // A maximum below the minimum collapses the range to the minimum alone.
    m_max = std::max(minimum, maximum);
    setPos(m_pos);
}

void TrackbarModel::setPos(int pos)
{
    m_pos = std::clamp(pos, m_min, m_max);
}

void TrackbarModel::setSelection(int start, int end)
{
    m_selStart = start;
    m_selEnd = end;
}

void TrackbarModel::setTic(int tic)
{
    // A new tic is inserted after any equal tics, which keeps the order. Duplicates stay.
    m_tics.insert(std::upper_bound(m_tics.begin(), m_tics.end(), tic), tic);
}

TrackbarModel::Direction TrackbarModel::directionOf(int pos, int lastPos)
{
    return pos > lastPos ? Direction::Up : pos < lastPos ? Direction::Down : Direction::None;
}

int TrackbarModel::snapToTic(int pos, Direction direction, int lo, int hi, int divisor, bool altHeld) const
{
    if (altHeld || direction == Direction::None || divisor == 0) return pos;
    // The step is computed in long long so that hi - lo cannot overflow. With lo 0, hi 1000 and
    // divisor 50 the step is 20, so pos 105 snaps to tic 110 moving up and to tic 100 moving down.
    const long long step = (static_cast<long long>(hi) - lo) / divisor;
    if (direction == Direction::Up) {
        for (int tic : m_tics)
            if (tic >= pos && static_cast<long long>(tic) - pos < step) return tic;
        return pos;
    }
    for (auto it = m_tics.rbegin(); it != m_tics.rend(); ++it)
        if (*it >= 0 && *it <= pos && static_cast<long long>(pos) - *it < step) return *it;
    return pos;
}
