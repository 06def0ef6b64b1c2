// CFramePlacement: where the main window stands: the positions of its full and compact views (kUnplaced until
// known), the drag by its own surface (or a press on a panel) that keeps part of the window in the work area,
// the compact view's lock (a move the window did not make itself is undone) and pulling the window back onto
// the screen when the screens change.
//
// Positions, the lock and always on top take effect where the window system lets a program place its
// windows (X11, XWayland); under Wayland the compositor decides.
//
// Threads: the UI thread only.
#pragma once

#include <QPoint>
#include <QRect>

#include <functional>

class QMouseEvent;
class QWidget;

class CFramePlacement {
public:
    // `compactView` tells whether the window shows its compact view.
    CFramePlacement(QWidget& window, std::function<bool()> compactView);

    QPoint FullPosition() const { return m_fullPosition; }
    QPoint CompactPosition() const { return m_compactPosition; }
    void SetFullPosition(const QPoint& position) { m_fullPosition = position; }
    void SetCompactPosition(const QPoint& position) { m_compactPosition = position; }
    // Unknown positions: the full view centred on the primary screen (`client` the window's size), the
    // compact view where the full view stands.
    void ApplyDefaultPositions(const QSize& client);

    // Moves the window itself (a move the lock lets through); kUnplaced moves nothing.
    void MoveWindow(const QPoint& topLeft);
    // Moves the window to the stored position of the full or the compact view.
    void MoveToView(bool compact) { MoveWindow(compact ? m_compactPosition : m_fullPosition); }
    // Stores where the window stands as the position of the view it shows.
    void StorePosition();
    // Pulls the window back into the work area and stores its position.
    void KeepOnScreen();
    bool Locked() const { return m_positionLock; }
    void SetLocked(bool locked) { m_positionLock = locked; }

    // The drag: started by a press at `globalPress` (the window's surface or a panel's press event).
    void BeginDrag(const QPoint& globalPress);
    bool Dragging() const { return m_dragging; }
    // The mouse's moves and release during a drag; false when no drag runs.
    bool OnMouseMove(QMouseEvent* event);
    bool OnMouseRelease(QMouseEvent* event);
    // The window moved: a move of the locked compact view is undone, the full view's stored.
    void OnMoved();
    // Keeps the window on the screen when the screens change.
    void WatchScreens();

private:
    QRect WorkArea() const;
    void DragTo(const QPoint& global);
    void EndDrag();

    QWidget& m_window;
    std::function<bool()> m_compactView;
    QPoint m_fullPosition{-1, -1};
    QPoint m_compactPosition{-1, -1};
    QPoint m_dragPressGlobal;
    QPoint m_dragStartPos;
    bool m_dragging = false;
    bool m_positionLock = false;
    int m_ownMoves = 0;
};
