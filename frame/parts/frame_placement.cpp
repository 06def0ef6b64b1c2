/*
 * Keeps the main window's position for its two views and moves it. A drag starts with BeginDrag
 * and is fed by OnMouseMove and OnMouseRelease; each step is clamped to the work area and stored.
 * OnMoved undoes foreign moves of the locked compact view and stores the full view's position.
 * MoveWindow counts its own moves in m_ownMoves so OnMoved can ignore them. KeepOnScreen,
 * connected by WatchScreens to every screen change, turns the lock off for its own move.
 */
#include "frame/parts/frame_placement.h"

#include "frame/parts/frame_geometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

CFramePlacement::CFramePlacement(QWidget& window, std::function<bool()> compactView)
    : m_window(window), m_compactView(std::move(compactView))
{
}

void CFramePlacement::ApplyDefaultPositions(const QSize& client)
{
    if (m_fullPosition == frame_geometry::kUnplaced) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->size() : client;
        // Centres on the primary screen's whole size, not its work area: a 1920x1080 screen and a
        // 400x300 client give (760, 390). With no screen, size is the client itself and the result
        // is (0, 0).
        m_fullPosition = {(size.width() - client.width()) / 2, (size.height() - client.height()) / 2};
    }
    // The compact view starts where the full view is, whether that position was stored or just
    // computed.
    if (m_compactPosition == frame_geometry::kUnplaced) m_compactPosition = m_fullPosition;
}

QRect CFramePlacement::WorkArea() const
{
    // The window's own screen comes first, so the work area follows the monitor it is on. With no
    // screen at all, the result is an empty rectangle.
    const QScreen* where = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    return where ? where->availableGeometry() : QRect();
}

void CFramePlacement::MoveWindow(const QPoint& topLeft)
{
    if (topLeft == frame_geometry::kUnplaced) return;
    // While the counter is above zero, OnMoved treats the move as the window's own and ignores it.
    // A count rather than a flag keeps nested moves covered.
    ++m_ownMoves;
    m_window.move(topLeft);
    --m_ownMoves;
}

void CFramePlacement::StorePosition()
{
    (m_compactView() ? m_compactPosition : m_fullPosition) = m_window.pos();
}

void CFramePlacement::KeepOnScreen()
{
    QRect area = WorkArea();
    // Without a work area, the whole primary screen is used. With neither, the window is left
    // where it is.
    if (area.isEmpty())
        if (const QScreen* primary = QGuiApplication::primaryScreen()) area = primary->geometry();
    if (area.isEmpty()) return;
    // The lock is off only for the pull's move and comes back as it was. The new position is then
    // stored for the current view.
    const bool locked = std::exchange(m_positionLock, false);
    MoveWindow(frame_geometry::KeepOnScreen(QRect(m_window.pos(), m_window.size()), area));
    m_positionLock = locked;
    StorePosition();
}

void CFramePlacement::BeginDrag(const QPoint& globalPress)
{
    m_dragging = true;
    m_dragPressGlobal = globalPress;
    m_dragStartPos = m_window.pos();
}

void CFramePlacement::DragTo(const QPoint& global)
{
    // The window follows the mouse from where it stood at the press: pressed at (100, 100) with
    // the window at (50, 40), a mouse at (130, 90) gives (80, 30) before clamping.
    const QRect moved(m_dragStartPos + (global - m_dragPressGlobal), m_window.size());
    const QRect area = WorkArea();
    // With no work area, the move is not clamped.
    MoveWindow(area.isEmpty() ? moved.topLeft() : frame_geometry::ClampDrag(moved, area, m_compactView()));
    StorePosition();
}

void CFramePlacement::EndDrag()
{
    m_dragging = false;
    // The mouse is released only when this window holds the grab.
    if (QWidget::mouseGrabber() == &m_window) m_window.releaseMouse();
}

bool CFramePlacement::OnMouseMove(QMouseEvent* event)
{
    if (!m_dragging) return false;
    // A move with the left button no longer down ends the drag without moving the window.
    if (!(event->buttons() & Qt::LeftButton))
        EndDrag();
    else
        DragTo(event->globalPosition().toPoint());
    return true;
}

bool CFramePlacement::OnMouseRelease(QMouseEvent* event)
{
    if (!m_dragging) return false;
    // The release point is applied before the drag ends, so its last step is kept.
    DragTo(event->globalPosition().toPoint());
    EndDrag();
    return true;
}

void CFramePlacement::OnMoved()
{
    // The compact view stays where the window put it: only its own drag and moves go through.
    if (m_ownMoves > 0 || m_dragging) return;
    // A locked window that has left the compact position is put back, and a visible, unlocked full
    // view stores where it now stands. Any other move is neither undone nor stored.
    if (m_positionLock && m_window.pos() != m_compactPosition)
        MoveWindow(m_compactPosition);
    else if (!m_positionLock && !m_compactView() && m_window.isVisible())
        StorePosition(); // the full view stands wherever it was put
}

void CFramePlacement::WatchScreens()
{
    auto watch = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, &m_window, [this] { KeepOnScreen(); });
        QObject::connect(screen, &QScreen::geometryChanged, &m_window, [this] { KeepOnScreen(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // Screens added later get the same two connections and the window is checked at once. Each
    // connection has the window as its context, so it ends when the window is destroyed.
    QObject::connect(qApp, &QGuiApplication::screenAdded, &m_window, [this, watch](QScreen* screen) {
        watch(screen);
        KeepOnScreen();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, &m_window, [this] { KeepOnScreen(); });
}
