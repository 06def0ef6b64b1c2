/*
 * A time field of hours, minutes and seconds cells on top of CVykTimeCtrl, operated by mouse, keys
 * and a buddy spin control. Arrow keys and the spin step the shown time at once by one unit of a
 * cell, with carry, then clamp it to m_lowest..m_highest and may cross an audio gap. Typed digits
 * fill m_edited instead, a copy that is either committed through typedWithinLimits or dropped.
 * These paths share m_cell, m_digits and m_editing: selectCell resets the digit count and
 * re-ranges the spin, and endEditing runs before selectCell(NoCell). Steps and committed times
 * reach the owner through m_changed with a scroll code.
 */
#include "panel/widgets/edit_time_ctrl.h"

#include "interfaces/vyk_audio.h"
#include "platform/locale/locale_info.h"
#include "platform/ui/scheduler.h"
#include "shared/store/store_codes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr COLORREF kRed = makeColorRef(255, 0, 0);
constexpr COLORREF kBlack = makeColorRef(0, 0, 0);
// Times are handled as FILETIME tick counts of ten million per second, so one hour is
// 36,000,000,000 ticks.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;

std::uint64_t ticksOf(const SYSTEMTIME& time)
{
    FILETIME file{};
    platform::systemTimeToFileTime(time, file);
    return file.value();
}

SYSTEMTIME timeOfTicks(std::uint64_t ticks)
{
    SYSTEMTIME time{};
    platform::fileTimeToSystemTime(FILETIME::fromValue(ticks), time);
    return time;
}

std::uint64_t ticksPerUnit(CVYKEditTimeCtl::Cell cell)
{
    switch (cell) {
    case CVYKEditTimeCtl::Hours:
        return 3600 * kTicksPerSecond;
    case CVYKEditTimeCtl::Minutes:
        return 60 * kTicksPerSecond;
    default:
        return kTicksPerSecond;
    }
}

int valueOf(const SYSTEMTIME& time, CVYKEditTimeCtl::Cell cell)
{
    switch (cell) {
    case CVYKEditTimeCtl::Hours:
        return time.wHour;
    case CVYKEditTimeCtl::Minutes:
        return time.wMinute;
    default:
        return time.wSecond;
    }
}

bool sameClock(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// The keys the field handles, taken before the window's shortcuts see them.
bool isFieldKey(const QKeyEvent& key)
{
    // Keys pressed with Ctrl, Alt or Meta are left to the window's shortcuts.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Space:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    const QString text = key.text();
    // Single digits are field keys, as are the two quote characters, which swap morning and
    // afternoon.
    return text.size() == 1 &&
           ((text.front() >= u'0' && text.front() <= u'9') || text.front() == u'\'' || text.front() == u'`');
}

// LOCALE_ITIME "0" is a 12-hour clock.
bool twelveHourClock()
{
    return platform::localeInfo(LOCALE_ITIME) == QStringLiteral("0");
}

} // namespace

CVYKEditTimeCtl::CVYKEditTimeCtl(QWidget* parent) : CVykTimeCtrl(parent), m_highlight(kRed)
{
    setFocusPolicy(Qt::StrongFocus);
}

CVYKEditTimeCtl::~CVYKEditTimeCtl()
{
    if (m_audio) m_audio->Release();
}

void CVYKEditTimeCtl::SetSpinBuddy(CSpinCtrl* spin)
{
    m_spin = spin;
    if (spin) spin->SetBuddy(this);
    setUpSpin();
}

void CVYKEditTimeCtl::SetAudio(IVYKAudioInfo* audio)
{
    // AddRef comes before Release, so setting the object already held does not drop its last
    // reference first.
    if (audio) audio->AddRef();
    if (m_audio) m_audio->Release();
    m_audio = audio;
}

void CVYKEditTimeCtl::SetTime(DATE time)
{
    SYSTEMTIME converted{};
    if (platform::variantTimeToSystemTime(time, converted)) SetSystemTime(converted);
}

void CVYKEditTimeCtl::SetSystemTime(const SYSTEMTIME& time)
{
    // While the last spin code was SB_THUMBPOSITION, times set from outside are dropped and cannot
    // move the time under the dragged thumb.
    if (m_spinTracking) return;
    CVykTimeCtrl::SetTime(time);
    setUpSpin();
}

void CVYKEditTimeCtl::SetTimeLimits(const FILETIME& lowest, const FILETIME& highest)
{
    m_lowest = lowest;
    m_highest = highest;
    setUpSpin();
}

void CVYKEditTimeCtl::BeginEdit()
{
    // This only selects the hours cell; editing starts with the first digit typed.
    if (m_cell != NoCell) return;
    setFocus(Qt::OtherFocusReason);
    selectCell(Hours);
}

void CVYKEditTimeCtl::Clear()
{
    selectCell(NoCell);
    // With both limits at zero, every later step clamps to the zero time.
    m_lowest = FILETIME{};
    m_highest = FILETIME{};
    CVykTimeCtrl::SetTime(timeOfTicks(0));
    if (!m_spin) return;
    m_spin->SetRange32(0, 0);
    m_spin->SetPos32(0);
}

void CVYKEditTimeCtl::CancelEdit()
{
    if (!m_editing) return;
    endEditing(false);
    selectCell(NoCell);
}

QString CVYKEditTimeCtl::DisplayText() const
{
    if (!m_editing) return TimeText();
    QString text = TimeTextOf(m_edited);
    // With one hour digit typed on a 12-hour clock, an hour of 12 means a 0 was typed in the
    // afternoon (0 + 12). The two characters from index 1 are therefore replaced with " 0", the
    // digit that was typed.
    if (m_cell == Hours && m_digits == 1 && m_edited.wHour == 12 && twelveHourClock())
        text.replace(1, 2, QStringLiteral(" 0"));
    return text;
}

QPoint CVYKEditTimeCtl::textOrigin() const
{
    const QRect content = contentRect();
    return {content.left(), content.top() + captionHeight()};
}

QRect CVYKEditTimeCtl::cellRectOf(Cell cell) const
{
    return cell == NoCell ? QRect() : cellRect(cell, textOrigin());
}

void CVYKEditTimeCtl::Draw(QPainter& painter)
{
    drawCaption(painter);
    drawCells(painter, textOrigin(), DisplayText(), m_cell, penColor(m_highlight));
}

// ---- cells and the spin

void CVYKEditTimeCtl::selectCell(Cell cell)
{
    if (cell == m_cell) return;
    // A newly selected cell starts its digits afresh, so the next digit typed is its first.
    m_digits = 0;
    m_cell = cell;
    setUpSpin();
    update();
}

// The spin's range reaches one beyond each end of the cell, so that a step carries or borrows.
void CVYKEditTimeCtl::setUpSpin()
{
    if (!m_spin) return;
    const SYSTEMTIME& shown = shownTime();
    switch (m_cell) {
    case NoCell:
        // With no cell selected, the spin steps seconds with acceleration. The range holds the
        // largest step in either direction: from second 59 a step of 10 reaches 69, and from
        // second 0 it reaches -10.
        m_spin->SetAccel({{0, 1}, {2, 5}, {4, 10}});
        m_spin->SetRange32(-11, 70);
        break;
    case Hours:
        m_spin->SetAccel({{0, 1}});
        m_spin->SetRange32(-1, 24);
        break;
    default:
        m_spin->SetAccel({{0, 1}});
        m_spin->SetRange32(-1, 60);
        break;
    }
    // Example: at minute 59 the spin reaches 60, a one-minute step that carries into the hour; the
    // position is then set back to the new minute, 0.
    m_spin->SetPos32(valueOf(shown, m_cell == NoCell ? Seconds : m_cell));
}

void CVYKEditTimeCtl::OnSpinScroll(int code, int pos)
{
    Q_ASSERT_X(thread() == QThread::currentThread(), "CVYKEditTimeCtl", "used on the UI thread only");
    if (m_editing) return;
    m_spinTracking = code == SB_THUMBPOSITION;
    fieldStep(m_cell == NoCell ? Seconds : m_cell, pos, code);
}

// Moves the shown time so that `cell` reads `value` (carrying into the other cells), clamps it, and reports
// it, also when nothing changed.
void CVYKEditTimeCtl::fieldStep(Cell cell, int value, int code)
{
    // The step is the difference between the value from the spin or key and the cell's shown
    // value, in the cell's units. Example: the hours cell going from 10 to 11 adds 36,000,000,000
    // ticks.
    const int delta = value - valueOf(shownTime(), cell);
    if (delta != 0) {
        const std::uint64_t span = std::uint64_t(std::abs(delta)) * ticksPerUnit(cell);
        const std::uint64_t now = ticksOf(shownTime());
        // A step down past tick 0 stops at 0 instead of wrapping the unsigned count.
        const std::uint64_t moved = delta > 0 ? now + span : now >= span ? now - span : 0;
        CVykTimeCtrl::SetTime(clampToLimits(timeOfTicks(moved), delta));
        setUpSpin();
    }
    report(code);
}

bool CVYKEditTimeCtl::outsideLimits(const SYSTEMTIME& time) const
{
    return ticksOf(time) < m_lowest.value() || ticksOf(time) > m_highest.value();
}

// A typed time outside the limits is tried 12 hours on in a 12-hour locale; one still outside is refused
// (nullopt): a time moved to the nearest limit is not what was typed.
std::optional<SYSTEMTIME> CVYKEditTimeCtl::typedWithinLimits(SYSTEMTIME time) const
{
    // Example: in a 12-hour locale, a typed 03:00 below the lowest limit is tried again as 15:00.
    if (outsideLimits(time) && twelveHourClock()) time.wHour = WORD((time.wHour + 12) % 24);
    if (outsideLimits(time)) return std::nullopt;
    return time;
}

// A stepped time is clamped to the limits (both 0: the zero time); a step inside them may move across a gap
// of the audio.
SYSTEMTIME CVYKEditTimeCtl::clampToLimits(SYSTEMTIME time, int step) const
{
    const std::uint64_t lowest = m_lowest.value();
    const std::uint64_t highest = m_highest.value();
    if (ticksOf(time) < lowest) time = timeOfTicks(lowest);
    if (ticksOf(time) > highest) time = timeOfTicks(highest);
    // Gaps are looked for only when audio is set, the step is non-zero and the time lies strictly
    // inside the limits; a time on a limit stays where it is.
    if (m_audio && step != 0 && ticksOf(time) > lowest && ticksOf(time) < highest)
        time = acrossGap(time, step);
    return time;
}

// The audio's own time of `time`. In a gap the time lands on the gap's edge; when that is where the step
// began, the position moves on by one millisecond in the step's direction, across the gap.
SYSTEMTIME CVYKEditTimeCtl::acrossGap(const SYSTEMTIME& time, int step) const
{
    DATE date = 0;
    if (!platform::systemTimeToVariantTime(time, date)) return time;
    LONG position = 0;
    const HRESULT found = m_audio->TimeToPosition(date, &position);
    // S_OK means the time has its own position, so it stays, and a failure also keeps it. Any
    // other success code moves the time to the time of the returned position.
    if (FAILED(found) || found == S_OK) return time;
    SYSTEMTIME result = time;
    DATE edge = 0;
    if (FAILED(m_audio->PositionToTime(position, &edge)) || !platform::variantTimeToSystemTime(edge, result))
        return time;
    if (found == HRESULT(VYK_S_IN_GAP) && sameClock(result, shownTime())) {
        position += step > 0 ? 1 : -1;
        DATE across = 0;
        SYSTEMTIME crossed{};
        // If the crossing cannot be converted, the gap's edge is kept.
        if (SUCCEEDED(m_audio->PositionToTime(position, &across)) &&
            platform::variantTimeToSystemTime(across, crossed))
            result = crossed;
    }
    return result;
}

void CVYKEditTimeCtl::report(int code)
{
    DATE date = 0;
    platform::systemTimeToVariantTime(shownTime(), date);
    // m_changed is optional; without it nothing is reported.
    if (m_changed) m_changed(date, code);
}

// ---- editing

void CVYKEditTimeCtl::beginEditing()
{
    if (m_editing) return;
    // m_edited starts as the shown time, so cells that are not typed keep their values.
    m_editing = true;
    m_edited = shownTime();
    auto& timers = platform::ui::scheduler();
    // The flash timer swaps the highlight between red and black every kFlashMs. The edit timer
    // discards the typing after kEditTimeoutMs unless a key sets it again.
    timers.setTimer(this, kFlashTimerId, kFlashMs, [this] {
        m_highlight = m_highlight == kRed ? kBlack : kRed;
        update();
    });
    timers.setTimer(this, kEditTimerId, kEditTimeoutMs, [this] {
        endEditing(false);
        selectCell(NoCell);
    });
}

void CVYKEditTimeCtl::restartEditTimer()
{
    platform::ui::scheduler().setTimer(this, kEditTimerId, kEditTimeoutMs, [this] {
        endEditing(false);
        selectCell(NoCell);
    });
}

void CVYKEditTimeCtl::endEditing(bool commit)
{
    if (!m_editing) return;
    m_editing = false;
    // Both timers stop, and the highlight returns to steady red however editing ends.
    platform::ui::scheduler().killTimer(this, kFlashTimerId);
    platform::ui::scheduler().killTimer(this, kEditTimerId);
    m_highlight = kRed;
    if (commit) {
        // A refused time leaves the field showing its time as before, and nothing is reported.
        if (const std::optional<SYSTEMTIME> typed = typedWithinLimits(m_edited)) {
            CVykTimeCtrl::SetTime(*typed);
            setUpSpin();
            report(SB_ENDSCROLL);
        }
    }
    update();
}

void CVYKEditTimeCtl::typeDigit(int digit)
{
    beginEditing();
    // m_digits counts the digits typed into the current cell; typedBefore is that count before
    // this digit.
    const int typedBefore = m_digits++;
    switch (m_cell) {
    case Seconds:
        m_edited.wSecond = WORD(typedBefore == 0 ? digit : m_edited.wSecond * 10 + digit);
        // A second digit ends the cell, and so does a first digit above 5, which cannot start a
        // two-digit second: typing 7 gives second 7, typing 3 then 4 gives 34. Seconds is the last
        // cell, so the typed time is committed here.
        if (typedBefore == 1 || digit > 5) {
            endEditing(true);
            selectCell(NoCell);
        }
        break;
    case Minutes:
        m_edited.wMinute = WORD(typedBefore == 0 ? digit : m_edited.wMinute * 10 + digit);
        // Minutes follow the same rule but move on to the seconds cell.
        if (typedBefore == 1 || digit > 5) selectCell(Seconds);
        break;
    case Hours:
        typeHourDigit(digit, typedBefore);
        break;
    case NoCell:
        break;
    }
    update();
}

void CVYKEditTimeCtl::typeHourDigit(int digit, int typedBefore)
{
    const int hour = m_edited.wHour;
    if (!twelveHourClock()) {
        // On a 24-hour clock, a first digit above 2 cannot start a two-digit hour, so it stands as
        // the hour and minutes come next.
        if (typedBefore == 0) {
            m_edited.wHour = WORD(digit);
            if (digit > 2) selectCell(Minutes);
        } else if (digit < 4 || hour < 2) {
            m_edited.wHour = WORD(hour * 10 + digit);
            selectCell(Minutes);
        } else {
            selectCell(Minutes);
            typeDigit(digit);
        }
        return;
    }
    // On a 12-hour clock, the morning or afternoon of the current hour is kept.
    const bool afternoon = hour >= 12;
    if (typedBefore == 0) {
        m_edited.wHour = WORD(digit + (afternoon ? 12 : 0));
        if (digit > 1) selectCell(Minutes);
        return;
    }
    const int first = hour - (afternoon ? 12 : 0);
    // Example: 1 then 5 keeps hour 1 (13 in the afternoon) and types 5 into minutes. After a first
    // 0, any second digit forms 01-09.
    if (digit > 2 && first != 0) {
        selectCell(Minutes);
        typeDigit(digit);
        return;
    }
    int typed = first * 10 + digit;
    // 12 in the morning is hour 0; in the afternoon, 1-11 become 13-23 and 12 stays 12. Example: 0
    // then 3 after noon gives 15.
    if (!afternoon && typed == 12) typed = 0;
    if (afternoon && typed < 12) typed += 12;
    m_edited.wHour = WORD(typed);
    selectCell(Minutes);
}

// ---- keys and mouse

bool CVYKEditTimeCtl::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Accepting the override keeps the window's shortcuts from taking the field's keys, except
        // those that m_reserved claims.
        if (isFieldKey(key) && !(m_reserved && m_reserved(key))) {
            event->accept();
            return true;
        }
    }
    return CVykTimeCtrl::event(event);
}

bool CVYKEditTimeCtl::focusNextPrevChild(bool)
{
    return false; // Tab moves between the cells
}

void CVYKEditTimeCtl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        // Left moves back from minutes or seconds and Right moves on from hours or minutes; at the
        // end cells nothing changes.
        if (left && (m_cell == Minutes || m_cell == Seconds)) selectCell(Cell(m_cell - 1));
        if (!left && (m_cell == Hours || m_cell == Minutes)) selectCell(Cell(m_cell + 1));
        if (m_editing) restartEditTimer();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The arrows step only when not typing and with a cell selected; each step is one unit
        // with carry, reported as SB_ENDSCROLL.
        if (!m_editing && m_cell != NoCell)
            fieldStep(m_cell, valueOf(shownTime(), m_cell) + (event->key() == Qt::Key_Up ? 1 : -1),
                      SB_ENDSCROLL);
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Shift+Tab may arrive as Backtab or as Tab with Shift, and both move back. Plain Tab
        // falls through and moves on like Space.
        if (event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier)) {
            if (m_cell == Minutes || m_cell == Seconds) selectCell(Cell(m_cell - 1));
            break;
        }
        [[fallthrough]];
    case Qt::Key_Space:
        if (m_cell == Hours || m_cell == Minutes) selectCell(Cell(m_cell + 1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        endEditing(true);
        selectCell(NoCell);
        break;
    case Qt::Key_Escape:
        endEditing(false);
        selectCell(NoCell);
        break;
    default: {
        const QString text = event->text();
        const QChar character = text.size() == 1 ? text.front() : QChar();
        if ((character == u'\'' || character == u'`') && m_cell != NoCell) {
            if (twelveHourClock()) {
                beginEditing();
                // In a 12-hour locale, either quote character swaps morning and afternoon by
                // adding 12 hours modulo 24, so 03 becomes 15 and 15 becomes 03.
                m_edited.wHour = WORD((m_edited.wHour + 12) % 24);
                update();
            }
        } else if (character >= u'0' && character <= u'9' && m_cell != NoCell) {
            typeDigit(character.unicode() - u'0');
        } else {
            // Other keys are ignored so that the parent can handle them.
            event->ignore();
            return;
        }
    }
    }
    // Each key handled while typing restarts the edit timeout.
    if (m_editing) restartEditTimer();
}

void CVYKEditTimeCtl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    // A click while typing only takes the focus; the cell being typed stays selected.
    if (m_editing) return;
    const QPoint at = event->position().toPoint();
    Cell hit = NoCell;
    for (const Cell cell : {Hours, Minutes, Seconds})
        if (cellRectOf(cell).contains(at)) hit = cell;
    selectCell(hit);
}

void CVYKEditTimeCtl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_editing) return;
    emit doubleClicked(event->position().toPoint());
    selectCell(NoCell);
}

void CVYKEditTimeCtl::focusInEvent(QFocusEvent* event)
{
    CVykTimeCtrl::focusInEvent(event);
    emit focusTaken();
}

void CVYKEditTimeCtl::focusOutEvent(QFocusEvent* event)
{
    CVykTimeCtrl::focusOutEvent(event);
    // Leaving the field commits what was typed, provided it lies within the limits.
    endEditing(true);
    selectCell(NoCell);
}

void CVYKEditTimeCtl::changeEvent(QEvent* event)
{
    CVykTimeCtrl::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && m_spin) m_spin->setEnabled(isEnabled());
}
