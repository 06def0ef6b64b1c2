// CSpinCtrl: the skinned up-down arrows that step a time field: a range, a position, an acceleration table
// (seconds held -> step) and repeating while an arrow is held. Each step goes to the buddy as
// (SB_THUMBPOSITION, position), the release as (SB_ENDSCROLL, position). It is horizontal when it is wider
// than high; that one rule picks both the drawing and the pressed half. Timers and clock are the platform
// scheduler's (platform/ui/scheduler.h). UI thread only.
#pragma once

#include "panel/widgets/button_frame.h"
#include "panel/widgets/tool_tip.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <vector>

// Scroll codes of the spin's reports.
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_ENDSCROLL = 8;

// After `seconds` held, each repeat steps by `increment`.
struct UDACCEL {
    UINT seconds;
    UINT increment;
};

// What a spin's buddy hears: every step and the release.
class CSpinBuddy {
public:
    virtual ~CSpinBuddy() = default;
    virtual void OnSpinScroll(int code, int pos) = 0;
};

class CSpinCtrl : public QWidget, public CVYKToolTipAddition {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 8;
    // Pressed parts.
    enum Part { None = 0, Left = 1, Right = 2, Upper = 3, Lower = 4 };
    // The first repeat follows a press after this delay; later repeats follow at the repeat interval.
    static constexpr int kRepeatDelayMs = 500;
    static constexpr int kRepeatIntervalMs = 100;

    explicit CSpinCtrl(QWidget* parent = nullptr);

    // Slots 0-7; others are ignored. No repaint.
    void SetColor(int index, COLORREF color);
    COLORREF color(int index) const { return m_colors.at(std::size_t(index)); }
    // Borrowed; the spin shows the piece of the picture under it (its position in the parent).
    void SetBackground(DibHandle dib, const Palette* palette);

    // The buddy takes the focus on a press and hears the steps when it is a CSpinBuddy.
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }
    QWidget* GetBuddy() const { return m_buddy; }
    void SetRange32(int lower, int upper);
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }
    // Clamped into the range.
    void SetPos32(int pos);
    int GetPos32() const { return m_pos; }
    // Entries in any order; an empty table steps by 1.
    void SetAccel(std::vector<UDACCEL> table);
    const std::vector<UDACCEL>& GetAccel() const { return m_accel; }

    bool isHorizontal() const { return height() < width(); }
    Part pressedPart() const { return m_pressed; }
    // The half of the client area that `point` presses.
    Part partAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void press(QPoint point);
    void step();
    int currentIncrement() const;
    void notifyBuddy(int code);
    void endScroll();

    std::array<COLORREF, kSlotCount> m_colors;
    DibHandle m_background;
    const Palette* m_palette = nullptr;
    QPointer<QWidget> m_buddy;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    std::vector<UDACCEL> m_accel;
    Part m_pressed = None;
    std::int64_t m_pressedAt = 0;
};
