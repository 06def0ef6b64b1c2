// CVYKEditTimeCtl: the time display made editable. The user selects the hours, minutes or seconds cell
// (mouse, Tab, Space, Left, Right), types digits (24- or 12-hour rules by the locale read at each key; the
// apostrophe or grave accent swaps AM and PM), or steps the value with the spin buddy or Up and Down. An edit
// flashes the cell (timer kFlashTimerId, 500 ms), commits by Enter, leaving the field or completing the
// seconds, and is abandoned by Esc or after 5000 ms without a key (timer kEditTimerId). Each accepted time
// goes to the owner's handler as a DATE and a scroll code; times are clamped to the limits, and a step may
// cross a gap of the audio through its time conversion. While the field has the focus, Tab, Space and the
// arrows stay in it. UI thread only.
#pragma once

#include "panel/widgets/spin_ctrl.h"
#include "panel/widgets/time_ctrl.h"

#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
struct IVYKAudioInfo;

class CVYKEditTimeCtl : public CVykTimeCtrl, public CSpinBuddy {
    Q_OBJECT
public:
    static constexpr int kFlashTimerId = 2000;
    static constexpr int kFlashMs = 500;
    static constexpr int kEditTimerId = 2001;
    static constexpr int kEditTimeoutMs = 5000;
    enum Cell { NoCell = 0, Hours = kHourCell, Minutes = kMinuteCell, Seconds = kSecondCell };
    // The owner's handler of an accepted time: the time and the scroll code (the spin's, or SB_ENDSCROLL for
    // keys and typed edits); the field does not use the result.
    using ChangedHandler = std::function<int(DATE time, int code)>;

    explicit CVYKEditTimeCtl(QWidget* parent = nullptr);
    ~CVYKEditTimeCtl() override;

    void SetChangedHandler(ChangedHandler handler) { m_changed = std::move(handler); }
    // Keys the owner's accelerators take: the field does not claim them at the shortcut override.
    void SetReservedKeys(std::function<bool(const QKeyEvent&)> reserved) { m_reserved = std::move(reserved); }
    // Borrowed; this field becomes its buddy and sets its range, steps and position.
    void SetSpinBuddy(CSpinCtrl* spin);
    // Holds a reference to the audio (null: none) and releases the former one.
    void SetAudio(IVYKAudioInfo* audio);
    void SetTime(DATE time);
    // Ignored while the user holds the spin.
    void SetSystemTime(const SYSTEMTIME& time);
    void SetTimeLimits(const FILETIME& lowest, const FILETIME& highest);
    // Takes the focus and selects the hours when no cell is selected.
    void BeginEdit();
    // No cell, both limits 0, the zero time, the spin at 0 in an empty range.
    void Clear();
    // Abandons an edit and selects no cell.
    void CancelEdit();

    Cell selectedCell() const { return m_cell; }
    bool isEditing() const { return m_editing; }
    bool isSpinTracking() const { return m_spinTracking; }
    const SYSTEMTIME& editedTime() const { return m_edited; }
    QRgb highlightColor() const { return penColor(m_highlight); }
    // The text drawn now: the edited time while editing (with the 12-hour " 0" hour), else the shown time.
    QString DisplayText() const;
    // The cell rectangles as drawn (mouse hits).
    QRect cellRectOf(Cell cell) const;

    void OnSpinScroll(int code, int pos) override;

signals:
    void doubleClicked(QPoint point);
    void focusTaken();

protected:
    void Draw(QPainter& painter) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPoint textOrigin() const;
    void selectCell(Cell cell);
    void setUpSpin();
    void fieldStep(Cell cell, int value, int code);
    SYSTEMTIME clampToLimits(SYSTEMTIME time, int step) const;
    bool outsideLimits(const SYSTEMTIME& time) const;
    std::optional<SYSTEMTIME> typedWithinLimits(SYSTEMTIME time) const;
    SYSTEMTIME acrossGap(const SYSTEMTIME& time, int step) const;
    void report(int code);
    void beginEditing();
    void endEditing(bool commit);
    void restartEditTimer();
    void typeDigit(int digit);
    void typeHourDigit(int digit, int typedBefore);

    ChangedHandler m_changed;
    std::function<bool(const QKeyEvent&)> m_reserved;
    QPointer<CSpinCtrl> m_spin;
    IVYKAudioInfo* m_audio = nullptr;
    Cell m_cell = NoCell;
    COLORREF m_highlight;
    bool m_spinTracking = false;
    bool m_editing = false;
    int m_digits = 0;
    SYSTEMTIME m_edited{};
    FILETIME m_lowest{};
    FILETIME m_highest{};
};
