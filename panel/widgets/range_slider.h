// CAudioRangeCtl: the overview of the loaded audio. The upper track shows the whole range with the selection
// marked, the lower track the selection stretched to full width with the play position; available runs are
// drawn over both and breaks are tics. The user drags the position (lower third) and the selection's ends
// (upper third), snapping to breaks unless Alt is held; resting on a break reports it. Navigation keys do
// nothing: a position moved without a seek would leave the player. UI thread only.
#pragma once

#include "panel/widgets/dib.h"
#include "panel/widgets/tool_tip.h"
#include "panel/widgets/trackbar_model.h"

#include <QPolygon>
#include <QWidget>

#include <utility>
#include <vector>

class CAudioRangeCtl : public QWidget, public CVYKToolTipAddition {
    Q_OBJECT
public:
    explicit CAudioRangeCtl(QWidget* parent = nullptr);

    // Borrowed; no repaint.
    void SetBackground(DibHandle dib, const Palette* palette);
    // Merges a run of present audio (both ends inclusive) into the list; see availableRanges().
    bool AddAvailableRange(UINT from, UINT to);
    bool ClearAvailableRanges();
    const std::vector<std::pair<UINT, UINT>>& availableRanges() const { return m_runs; }

    // Ignored while the user drags an end; otherwise also moves the position into the selection (posSet).
    void SetSelection(int start, int end);
    // Ignored while the user drags the position.
    void SetPos(int pos);
    int GetPos() const { return m_model.pos(); }
    void SetRange(int minimum, int maximum);
    void SetTic(int tic);
    void ClearTics();
    void SetSnapDivisor(int divisor) { m_snapDivisor = divisor; }
    const TrackbarModel& model() const { return m_model; }

    // The slider position at x over the selection or the whole range, and back.
    int PosFromPoint(int x, bool overSelection) const;
    int PointFromPos(int pos, bool overSelection) const;

    enum DragMode { DragNone = 0, DragPosition = 1, DragStart = 2, DragEnd = 3 };
    DragMode dragMode() const { return m_mode; }

signals:
    // Posted: the pointer rests near a break.
    void breakHover(int breakPos);
    // The user released the position, or a selection change moved the position into the selection.
    void posSet(int pos);
    // The user released an end: each end that changed since the last report, else -1.
    void selSet(int start, int end);
    void posChanging(int pos);
    void selChanging(int start, int end);
    // The slider took the focus.
    void focusTaken();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::pair<int, int> bounds(bool overSelection) const;
    int snap(int pos, Qt::KeyboardModifiers modifiers) const;
    void positionStep(int x, Qt::KeyboardModifiers modifiers);
    void selectionStep(int x, Qt::KeyboardModifiers modifiers);
    void reportSelection(int start, int end, bool released);
    void clampPosition(int start, int end, bool dragging);
    void hover(QPoint point);
    void endDrag();
    bool positionInRun() const;
    // The play position's diamond on the lower track at x.
    QPolygon positionMark(int x) const;

    TrackbarModel m_model;
    DibHandle m_background;
    const Palette* m_palette = nullptr;
    std::vector<std::pair<UINT, UINT>> m_runs;
    DragMode m_mode = DragNone;
    int m_lastDragPos = 0;
    int m_dragOffset = 0;
    int m_reportedStart = 0;
    int m_reportedEnd = 0;
    QPoint m_lastPoint;
    int m_snapDivisor = 10;
};
