/*
 * Draws a push button split into a main face and a right-hand menu part, and opens a popup menu
 * from that part or from the Down key. The chosen command comes back through a tracker callback,
 * which by default runs the menu modally and reads the action's data. m_arrowLeft, recomputed on
 * resize and on every paint, is the boundary the mouse handler tests. m_menuOpen tells paint which
 * half to draw sunken and keeps OpenMenu from nesting.
 */
#include "savers/disk/drop_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QThread>

namespace {

QString ArrowIconPath()
{
    return QStringLiteral(":/save-to-disk/icon/%1").arg(IDI_DROP_ARROW);
}

} // namespace

std::vector<DropMenuItem> DropMenuResource(int menuId)
{
    // Only the save menu is known; any other id yields an empty list, which SetMenu treats as no
    // menu.
    if (menuId != IDR_SAVE_MENU) return {};
    return {{ID_SAVE_AS, QStringLiteral("Save &As...")},
            {ID_SAVE_SHORTCUT, QStringLiteral("Save S&hortcut")}};
}

CDropButton::CDropButton(QWidget* parent) : QPushButton(parent), m_arrow(ArrowIconPath())
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    m_arrowLeft = width() - VYK_DROP_ARROW_PART;
    m_tracker = [](QMenu& menu, const QPoint& at) {
        const QAction* chosen = menu.exec(at);
        return chosen ? chosen->data().toInt() : 0;
    };
}

CDropButton::~CDropButton()
{
    delete m_menu;
}

void CDropButton::SetMenu(int menuId)
{
    SetMenu(DropMenuResource(menuId));
}

void CDropButton::SetMenu(const std::vector<DropMenuItem>& items)
{
    // m_menu is a QPointer, so after the delete it reads null, and an empty list leaves the button
    // without a menu.
    delete m_menu;
    if (items.empty()) return;
    m_menu = new QMenu(this);
    for (const DropMenuItem& item : items)
        m_menu->addAction(item.text.left(VYK_DROP_MENU_TEXT_MAX))->setData(item.id);
}

void CDropButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    m_arrowLeft = width() - VYK_DROP_ARROW_PART;
}

void CDropButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QRect r = rect();
    if (isDefault()) {
        painter.setPen(Qt::black);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    // Recomputed from the possibly shrunk rect: on a default button the 1-pixel frame puts the
    // boundary at width minus 16 instead of width minus 15.
    m_arrowLeft = r.right() + 1 - VYK_DROP_ARROW_PART;
    const bool pressed = isDown();
    QStyleOptionButton frame;
    frame.initFrom(this);
    frame.state &= ~QStyle::State_HasFocus;
    frame.rect = QRect(QPoint(r.left(), r.top()), QPoint(r.right() - 14, r.bottom()));
    // During OpenMenu setDown makes the button pressed, but only the menu part is drawn sunken; an
    // ordinary press sinks only the main face.
    frame.state |= pressed && !m_menuOpen ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, frame);
    frame.rect = QRect(QPoint(m_arrowLeft, r.top()), r.bottomRight());
    frame.state &= ~(QStyle::State_Sunken | QStyle::State_Raised);
    frame.state |= pressed && m_menuOpen ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, frame);

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QRect arrow(r.right() + 1 - 12, (r.top() + r.bottom() + 1 - VYK_DROP_ARROW_SIZE) / 2,
                      VYK_DROP_ARROW_SIZE, VYK_DROP_ARROW_SIZE);
    m_arrow.paint(&painter, arrow, Qt::AlignCenter, mode);

    const QFontMetrics metrics(font());
    const QString shown = text();
    const QSize textSize = metrics.size(Qt::TextShowMnemonic, shown);
    // The text is centred in the main face, between the left edge and the menu part, not across
    // the whole button.
    const QRect textRect((m_arrowLeft + r.left() - textSize.width() - 1) / 2,
                         (r.top() + r.bottom() + 1 - textSize.height() - 1) / 2, textSize.width(),
                         textSize.height());
    painter.drawItemText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), shown,
                         QPalette::ButtonText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect =
            QRect(QPoint(r.left(), r.top()), QPoint(m_arrowLeft - 1, r.bottom())).adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

void CDropButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().x() >= m_arrowLeft && m_menu) {
        event->accept();
        OpenMenu();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void CDropButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down) {
        event->accept();
        if (!event->isAutoRepeat() && m_menu) OpenMenu();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// The menu under the button's lower-left corner; the button looks pressed (its menu part) meanwhile.
void CDropButton::OpenMenu()
{
    if (m_menuOpen) return;
    QPointer<CDropButton> self(this);
    m_menuOpen = true;
    setDown(true);
    // The tracker may run a nested event loop during which the button can be destroyed; the guard
    // keeps this method from touching a deleted widget.
    const int command = m_tracker(*m_menu, mapToGlobal(rect().bottomLeft()));
    if (!self) return;
    setDown(false);
    m_menuOpen = false;
    // The handler runs only after the pressed state is cleared, and a dismissed menu's 0 never
    // reaches it.
    if (command != 0 && m_onCommand) m_onCommand(command);
}
