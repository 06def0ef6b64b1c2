// CVelmSliderCtrl: the skinned slider of the volume, speed and channel levels, horizontal or vertical. A
// press jumps the thumb to the pointer; dragging snaps to tics unless Alt is held; keys do not move it. It
// reports (code, position): TB_THUMBTRACK while dragging, TB_THUMBPOSITION at the release and when it is
// shown or hidden itself (not with its window). UI thread only.
#pragma once

#include "panel/widgets/trackbar_model.h"
#include "panel/widgets/vyk_control.h"

// Scroll codes of the slider's reports.
inline constexpr int TB_THUMBPOSITION = 4;
inline constexpr int TB_THUMBTRACK = 5;

class CVelmSliderCtrl : public CVYKControl {
    Q_OBJECT
    Q_PROPERTY(int pos READ GetPos) // read by tests through the panel's face
public:
    explicit CVelmSliderCtrl(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

    // Ignored while the user drags.
    void SetPos(int pos);
    int GetPos() const { return m_model.pos(); }
    void SetRange(int minimum, int maximum);
    void SetTic(int tic) { m_model.setTic(tic); }
    // 0 switches snapping off.
    void SetTicSnap(int divisor) { m_snapDivisor = divisor; }
    bool isDragging() const { return m_dragging; }
    // Inverted: the maximum at the start of the channel (left or top) and the minimum at its end.
    void SetInverted(bool inverted);
    bool isInverted() const { return m_inverted; }
    Qt::Orientation orientation() const { return m_orientation; }

    // The channel's start and end along the axis (end exclusive), and the mappings between it and positions.
    int channelStart() const;
    int channelEnd() const;
    int PointFromPos(int pos) const;
    int PosFromPoint(int coordinate) const;

signals:
    void scrolled(int code, int pos);

protected:
    void Draw(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int coordinateOf(const QMouseEvent* event) const;
    void setAndReport(int pos, int code);
    void endDrag();

    TrackbarModel m_model;
    Qt::Orientation m_orientation;
    int m_lastDragPos = 0;
    int m_snapDivisor = 5;
    bool m_dragging = false;
    bool m_inverted = false;
};
