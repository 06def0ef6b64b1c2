/*
 * Loads a bitmap resource into an image and draws it through a mask built from one colour.
 * CBitmapStatic owns one such picture and paints it at a set position.
 */
#include "panel/widgets/transparent_bitmap.h"

#include <QBitmap>
#include <QPainter>

bool CTransparentBitmap::Load(UINT id)
{
    const DibHandle dib = LoadDibResource(id);
    if (!dib) return false;
    // A missing resource leaves the previous picture in place.
    m_picture = dib->image();
    return true;
}

void CTransparentBitmap::DrawTransparent(QPainter& painter, int x, int y, COLORREF transparent) const
{
    if (m_picture.isNull()) return;
    // The pixmap and mask are rebuilt on every draw; nothing is cached.
    QPixmap picture = QPixmap::fromImage(m_picture);
    picture.setMask(QBitmap::fromImage(
        m_picture.createMaskFromColor(colorRefToRgb(transparent) | 0xFF000000u, Qt::MaskInColor)));
    painter.drawPixmap(x, y, picture);
}

bool CBitmapStatic::LoadBitmap(UINT id, COLORREF transparent)
{
    m_transparent = transparent;
    auto bitmap = std::make_unique<CTransparentBitmap>();
    // A failed load drops any earlier picture.
    m_bitmap = bitmap->Load(id) ? std::move(bitmap) : nullptr;
    update();
    return m_bitmap != nullptr;
}

void CBitmapStatic::SetPosition(int x, int y)
{
    m_x = x;
    m_y = y;
    update();
}

void CBitmapStatic::paintEvent(QPaintEvent*)
{
    if (!m_bitmap) return;
    QPainter painter(this);
    m_bitmap->DrawTransparent(painter, m_x, m_y, m_transparent);
}
