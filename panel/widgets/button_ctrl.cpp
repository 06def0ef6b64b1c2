/*
 * A skinned push button: paintButtonSkin draws the background piece under the button and a bevel,
 * which is pressed while the button is held down or while m_sunken is set. The icon comes from a
 * resource id or a given pixmap and is centred on the face. EnableButton sets m_sunken to the
 * opposite of `enable`, and ToggleDown flips it. event() passes each event to
 * KeepSkinnedButtonOpaque after the base class has handled it.
 */
#include "panel/widgets/button_ctrl.h"

#include <QApplication>
#include <QPainter>

CButtonCtrl::CButtonCtrl(QWidget* parent) : QAbstractButton(parent), CVYKToolTipAddition(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CButtonCtrl::SetBackground(DibHandle dib, const Palette* palette, bool leftEdge)
{
    m_skin.background = std::move(dib);
    m_skin.palette = palette;
    m_skin.leftEdge = leftEdge;
}

void CButtonCtrl::SetIcon(UINT iconId)
{
    if (iconId == m_iconId) return;
    m_iconId = iconId;
    m_icon = iconId ? LoadIconResource(iconId) : QPixmap();
    update();
}

void CButtonCtrl::SetIconPixmap(const QPixmap& icon)
{
    m_iconId = 0;
    m_icon = icon;
    update();
}

bool CButtonCtrl::EnableButton(bool enable)
{
    // Read before setEnabled, so the result describes the state before this call.
    const bool wasDisabled = !isEnabled();
    m_sunken = !enable;
    repaint();
    setEnabled(enable);
    return wasDisabled;
}

QWidget* CButtonCtrl::ToggleDown()
{
    QWidget* previous = QApplication::focusWidget();
    m_sunken = !m_sunken;
    update();
    setFocus();
    return previous;
}

bool CButtonCtrl::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    KeepSkinnedButtonOpaque(*this, *event);
    return handled;
}

void CButtonCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintButtonSkin(painter, *this, m_skin, isDown() || m_sunken);
    if (!m_icon.isNull()) {
        const QRect face = m_skin.faceRect(*this);
        const QSize size = m_icon.deviceIndependentSize().toSize();
        // The icon is centred on the face, not on the widget, so the left-edge column stays out of
        // the sum; the -1 raises the icon by one pixel.
        painter.drawPixmap(face.x() + (face.width() - size.width()) / 2,
                           face.y() + (face.height() - size.height()) / 2 - 1, m_icon);
    }
}
