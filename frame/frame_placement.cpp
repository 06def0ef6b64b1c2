// The main window's placement: the drag by its own surface (or a press on a panel) that keeps part of the
// window in the work area, the compact view's lock (a move the window did not make itself is undone) and
// pulling the window back onto the screen when the screens change.
//
// Positions, the lock and always on top take effect where the window system lets a program place its
// windows (X11, XWayland); under Wayland the compositor decides.
#include "frame/frame_geometry.h"
#include "frame/main_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

QRect CVykFrameDlg::WorkArea() const
{
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    return where ? where->availableGeometry() : QRect();
}

void CVykFrameDlg::MoveWindow(const QPoint& topLeft)
{
    if (topLeft == frame_geometry::kUnplaced) return;
    ++m_ownMoves;
    move(topLeft);
    --m_ownMoves;
}

void CVykFrameDlg::StorePosition()
{
    (m_compactView ? m_compactPosition : m_fullPosition) = pos();
}

void CVykFrameDlg::KeepOnScreen()
{
    QRect area = WorkArea();
    if (area.isEmpty())
        if (const QScreen* primary = QGuiApplication::primaryScreen()) area = primary->geometry();
    if (area.isEmpty()) return;
    const bool locked = std::exchange(m_positionLock, false);
    MoveWindow(frame_geometry::KeepOnScreen(QRect(pos(), size()), area));
    m_positionLock = locked;
    StorePosition();
}

void CVykFrameDlg::BeginDrag(const QPoint& globalPress)
{
    m_dragging = true;
    m_dragPressGlobal = globalPress;
    m_dragStartPos = pos();
}

void CVykFrameDlg::DragTo(const QPoint& global)
{
    const QRect moved(m_dragStartPos + (global - m_dragPressGlobal), size());
    const QRect area = WorkArea();
    MoveWindow(area.isEmpty() ? moved.topLeft() : frame_geometry::ClampDrag(moved, area, m_compactView));
    StorePosition();
}

void CVykFrameDlg::mousePressEvent(QMouseEvent* event)
{
    // Only a press on the window's own surface (no visible child under it) drags.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        BeginDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    DialogForm::mousePressEvent(event);
}

void CVykFrameDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) return DialogForm::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton)) {
        m_dragging = false;
        if (mouseGrabber() == this) releaseMouse();
        return;
    }
    DragTo(event->globalPosition().toPoint());
}

void CVykFrameDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging) return DialogForm::mouseReleaseEvent(event);
    DragTo(event->globalPosition().toPoint());
    m_dragging = false;
    if (mouseGrabber() == this) releaseMouse();
}

void CVykFrameDlg::moveEvent(QMoveEvent* event)
{
    DialogForm::moveEvent(event);
    // The compact view stays where the window put it: only its own drag and moves go through.
    if (m_ownMoves > 0 || m_dragging) return;
    if (m_positionLock && pos() != m_compactPosition)
        MoveWindow(m_compactPosition);
    else if (!m_positionLock && !m_compactView && isVisible())
        StorePosition(); // the full view stands wherever it was put
}

void CVykFrameDlg::WatchScreens()
{
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { KeepOnScreen(); });
        connect(screen, &QScreen::geometryChanged, this, [this] { KeepOnScreen(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        KeepOnScreen();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { KeepOnScreen(); });
}
