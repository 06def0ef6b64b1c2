/*
 * Draws a channel's on/off button: the skinned frame is painted pressed while held down or
 * checked, then one 18-pixel cell from the display type's picture strip is centred on the face.
 * The cell comes from the check state and the level: type 0 is a light with four cells, and the
 * other types count the thresholds not above the level. Level changes repaint only when that count
 * changes. CLabelCtrl paints its text centred in a small monospace font, with no background fill.
 */
#include "panel/widgets/led_ctrl.h"

#include "platform/ui/dialog_template.h"

#include <QBitmap>
#include <QPainter>

namespace {

// The picture strips of the display types.
constexpr UINT kStripIds[CLedCtrl::kDisplayTypes] = {218, 230, 231, 232, 233};
constexpr int kLabelPixelSize = 9;

QPixmap loadStrip(UINT id)
{
    const DibHandle dib = LoadDibResource(id);
    // With no resource the strip is empty, so PictureCell returns -1 and no picture is drawn.
    if (!dib) return {};
    QPixmap strip = QPixmap::fromImage(dib->image());
    // Pure opaque white pixels become transparent, so the skin shows through around the picture.
    strip.setMask(QBitmap::fromImage(dib->image().createMaskFromColor(0xFFFFFFFFu, Qt::MaskInColor)));
    return strip;
}

} // namespace

CLedCtrl::CLedCtrl(QWidget* parent) : QAbstractButton(parent), CVYKToolTipAddition(this)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Loads a strip at once; the default type alone would leave the strip empty.
    SetDisplayType(4);
}

void CLedCtrl::SetBackground(DibHandle dib, const Palette* palette, bool leftEdge)
{
    m_skin.background = std::move(dib);
    m_skin.palette = palette;
    m_skin.leftEdge = leftEdge;
}

void CLedCtrl::SetCheck(bool on)
{
    // An unchanged state skips the repaint.
    if (on == m_check) return;
    m_check = on;
    update();
}

void CLedCtrl::SetLevel(UINT level)
{
    const int before = LevelStep();
    m_level = level;
    if (LevelStep() != before) update();
}

bool CLedCtrl::SetDisplayType(UINT type)
{
    if (type >= kDisplayTypes) return false;
    m_type = type;
    m_strip = loadStrip(kStripIds[type]);
    update();
    return true;
}

bool CLedCtrl::SetThresholds(const std::vector<UINT>& thresholds)
{
    // LevelStep stops at the first threshold above the level, so the count is only right for
    // strictly ascending thresholds.
    if (thresholds.empty() || thresholds.front() == 0) return false;
    for (std::size_t i = 1; i < thresholds.size(); ++i)
        if (thresholds[i] <= thresholds[i - 1]) return false;
    m_thresholds = thresholds;
    return true;
}

int CLedCtrl::LevelStep() const
{
    int step = 0;
    // With the default thresholds, level 20000000 passes 8388096 and 16776192 but not 33552384,
    // giving step 2.
    while (step < int(m_thresholds.size()) && m_thresholds[std::size_t(step)] <= m_level)
        ++step;
    return step;
}

int CLedCtrl::PictureCell() const
{
    // Type 0, checked, level 0 gives cell 3; type 3 at step 2, checked, gives cell 2*2+1 = 5.
    const int cell =
        m_type == 0 ? (m_check ? 2 : 0) + (m_level == 0 ? 1 : 0) : 2 * LevelStep() + (m_check ? 1 : 0);
    // A cell beyond the strip's width gives -1, and paintEvent then draws only the frame.
    return cell < m_strip.width() / kCellSize ? cell : -1;
}

bool CLedCtrl::event(QEvent* event)
{
    const bool handled = QAbstractButton::event(event);
    // Runs after the base has handled the event.
    KeepSkinnedButtonOpaque(*this, *event);
    return handled;
}

void CLedCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintButtonSkin(painter, *this, m_skin, isDown() || m_check);
    const int cell = PictureCell();
    if (cell < 0) return;
    const QRect face = m_skin.faceRect(*this);
    // A face 22 pixels wide puts the cell 2 pixels in from its left edge, and likewise vertically.
    painter.drawPixmap(face.x() + (face.width() - kCellSize) / 2, face.y() + (face.height() - kCellSize) / 2,
                       m_strip, cell * kCellSize, 0, kCellSize, kCellSize);
}

CLabelCtrl::CLabelCtrl(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {}

void CLabelCtrl::SetText(const QString& text)
{
    m_text = text;
    update();
}

QFont CLabelCtrl::labelFont()
{
    QFont font(platform::ui::substituteFontFamily(QStringLiteral("Fixedsys")));
    font.setPixelSize(kLabelPixelSize);
    return font;
}

void CLabelCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(labelFont());
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
