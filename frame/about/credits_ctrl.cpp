/*
 * Scrolls credit entries up through a centred band of an off-screen image, one step per scheduler
 * tick, and paints that image. SetCredits splits the text into entries, and each entry's kind is
 * read from its last character. Start sets the timer. OnTick moves to the next entry after enough
 * ticks, scrolls the band, and draws the rows of the current text or picture that have come in so
 * far at the band's bottom. During the first pass through the entries the band widens to the
 * widest entry, limited to the widget's width. When not running, paintEvent stacks the entries
 * from the top as a still image.
 */
#include "frame/about/credits_ctrl.h"

#include "frame/resources/frame_bitmaps.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/scheduler.h"

#include <QBitmap>
#include <QPainter>
#include <QThread>

namespace {

// Pixels of exactly this colour become transparent when transparent pictures are on.
constexpr QRgb kSeeThrough = qRgb(0xC0, 0xC0, 0xC0);
// The first three markers map to the kinds with the same number, and '^' marks a picture.
constexpr char16_t kMarkers[] = {u'\t', u'\n', u'\r', u'^'};

int kindIndex(CreditsKind kind)
{
    // Any kind numbered above 3 shares slot 3 of the per-kind arrays.
    return std::min(int(kind), 3);
}

// The entry without its marker.
QString withoutMarker(const QString& entry, CreditsKind kind)
{
    // Normal and Empty entries have no marker. For the others the last character is dropped, so
    // "Title\t" becomes "Title".
    return kind == CreditsKind::Normal || kind == CreditsKind::Empty ? entry : entry.left(entry.size() - 1);
}

} // namespace

CCreditsCtrl::CCreditsCtrl(QWidget* parent)
    : QWidget(parent), m_loadPicture([](const QString& name) { return LoadFrameBitmap(name); })
{
    setObjectName(QStringLiteral("CreditsCtrl"));
    // paintEvent draws the whole image over the widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCreditsCtrl::~CCreditsCtrl()
{
    // Stops the scheduler's timer so OnTick is not called for a destroyed widget.
    platform::ui::scheduler().killTimer(this, CreditsTimerId);
}

CreditsKind CCreditsCtrl::KindOf(const QString& entry)
{
    // An empty entry is Empty. A last character found in kMarkers gives that kind, and anything
    // else is Normal.
    if (entry.isEmpty()) return CreditsKind::Empty;
    const QChar last = entry.back();
    for (int kind = 0; kind < 4; ++kind)
        if (last == QChar(kMarkers[kind])) return kind == 3 ? CreditsKind::Picture : CreditsKind(kind);
    return CreditsKind::Normal;
}

bool CCreditsCtrl::SetCredits(const QString& text, QChar separator)
{
    // Empty parts are kept, so "a||b" gives three entries and the middle one scrolls by as blank
    // space. The roll restarts from the first entry.
    m_entries = text.split(separator, Qt::KeepEmptyParts);
    m_position = 0;
    m_tickCounter = 1;
    m_pixelsShown = 0;
    return true;
}

void CCreditsCtrl::SetSpeed(int index, int intervalMs)
{
    // An out-of-range index is ignored. An interval of 0 keeps the stored interval and only
    // selects the index. Start reads the interval when it sets the timer.
    if (index < 0 || index >= int(m_intervals.size())) return;
    if (intervalMs != 0) m_intervals[std::size_t(index)] = intervalMs;
    m_speedIndex = index;
}

void CCreditsCtrl::SetColor(int index, QColor colour)
{
    if (index >= 0 && index < int(m_colours.size())) m_colours[std::size_t(index)] = colour;
}

void CCreditsCtrl::SetUnderline(int kind, bool underline)
{
    if (kind >= 0 && kind < int(m_underline.size())) m_underline[std::size_t(kind)] = underline;
}

bool CCreditsCtrl::Start()
{
    Q_ASSERT_X(QThread::currentThread() == thread(), Q_FUNC_INFO, "the roll runs on the UI thread");
    // With no entries no timer is set and false is returned. Otherwise any picture in progress is
    // dropped and the roll starts from the first entry.
    if (m_entries.isEmpty()) return false;
    m_picture = QImage();
    platform::ui::scheduler().setTimer(this, CreditsTimerId, m_intervals[std::size_t(m_speedIndex)],
                                       [this] { OnTick(); });
    m_position = 0;
    m_tickCounter = 1;
    m_pixelsShown = 0;
    return true;
}

bool CCreditsCtrl::Running() const
{
    return platform::ui::scheduler().isTimerActive(this, CreditsTimerId);
}

QFont CCreditsCtrl::KindFont(CreditsKind kind) const
{
    const int index = kindIndex(kind);
    QFont font(platform::ui::substituteFontFamily(QStringLiteral("Arial")));
    font.setPixelSize(m_heights[std::size_t(index)]);
    // Normal text is thin and every other kind bold. The pixel size, underline and italic come
    // from the kind's slot.
    font.setWeight(kind == CreditsKind::Normal ? QFont::Thin : QFont::Bold);
    font.setUnderline(m_underline[std::size_t(index)]);
    font.setItalic(m_italic[std::size_t(index)]);
    return font;
}

QColor CCreditsCtrl::KindColour(CreditsKind kind) const
{
    // Colour slot 0 is the background, so kind colours start at slot 1.
    return m_colours[std::size_t(kindIndex(kind)) + 1];
}

QRect CCreditsCtrl::Band() const
{
    // Centred horizontally across the full height. Its width stays 0 until the first pass measures
    // an entry.
    return QRect((width() - m_bandWidth) / 2, 0, m_bandWidth, height());
}

void CCreditsCtrl::TakeNextEntry()
{
    m_tickCounter = 1;
    // value() gives an empty string past the end. After the last entry the position wraps to 0 and
    // m_firstPass clears, so measuring only happens during the first pass.
    m_current = m_entries.value(m_position);
    if (++m_position >= m_entries.size()) {
        m_firstPass = false;
        m_position = 0;
    }
    m_pixelsShown = 0;
}

void CCreditsCtrl::ScrollBand(const QRect& band)
{
    // Before anything is measured the band has no width, so only the widget's bottom row is
    // repainted with the background.
    if (m_bandWidth == 0) {
        QPainter painter(&m_image);
        painter.fillRect(QRect(0, height() - 1, width(), 1), m_colours[0]);
        return;
    }
    // One pixel up inside the band; the uncovered bottom row takes the background.
    const QImage moved = m_image.copy(band.adjusted(0, -m_step, 0, 0));
    QPainter painter(&m_image);
    painter.drawImage(band.topLeft(), moved);
    painter.fillRect(QRect(band.left(), band.bottom() + 1 + m_step, band.width(), -m_step), m_colours[0]);
}

void CCreditsCtrl::OnTick()
{
    bool measuring = false;
    if (m_picture.isNull()) {
        // While a picture is still coming in, the entry does not advance. Otherwise a new entry is
        // taken every m_ticksPerEntry ticks. With 12, the counter climbs from 1 to 12 over 11
        // ticks and the 12th tick takes the entry and resets the counter to 1.
        if (m_tickCounter % m_ticksPerEntry == 0) {
            measuring = m_firstPass;
            TakeNextEntry();
        } else {
            ++m_tickCounter;
        }
    }
    // A resize replaces the image with plain background, losing what had scrolled in.
    if (m_image.size() != size()) {
        m_image = QImage(size(), QImage::Format_RGB32);
        m_image.fill(m_colours[0]);
    }
    ScrollBand(Band());
    m_pixelsShown += -m_step;
    const CreditsKind kind = KindOf(m_current);
    // Empty and Picture entries keep the previous text kind's tick count.
    if (kind != CreditsKind::Empty && kind != CreditsKind::Picture)
        m_ticksPerEntry = m_heights[std::size_t(kindIndex(kind))];
    QPainter painter(&m_image);
    // A picture entry is loaded once, on its first tick, and converted to the image's format.
    if (kind == CreditsKind::Picture && m_picture.isNull()) {
        m_picture = m_loadPicture ? m_loadPicture(withoutMarker(m_current, kind)) : QImage();
        if (!m_picture.isNull()) m_picture = m_picture.convertToFormat(QImage::Format_RGB32);
    }
    // A picture that fails to load leaves m_picture null and is drawn as text.
    if (!m_picture.isNull())
        DrawPicture(painter, Band(), measuring);
    else if (kind != CreditsKind::Empty)
        DrawText(painter, Band(), measuring);
    painter.end();
    update();
}

void CCreditsCtrl::DrawPicture(QPainter& painter, const QRect& band, bool measuring)
{
    // While measuring, a wider picture widens the band, but never beyond the widget. The band is
    // taken again afterwards so the picture centres in the widened one.
    if (measuring && m_picture.width() > m_bandWidth) m_bandWidth = std::min(m_picture.width(), width());
    const QRect shownBand = Band();
    m_pictureLeft = shownBand.left() + (shownBand.width() - m_picture.width()) / 2;
    // Only the picture's top `rows` rows are drawn, ending at the band's bottom, so the picture
    // appears to rise as m_pixelsShown grows.
    const int rows = std::min(m_pixelsShown, m_picture.height());
    const QRect target(m_pictureLeft, band.bottom() + 1 - rows, m_picture.width(), rows);
    QImage top = m_picture.copy(0, 0, m_picture.width(), rows);
    if (m_transparentPictures) {
        QPixmap piece = QPixmap::fromImage(top);
        piece.setMask(QBitmap::fromImage(top.createMaskFromColor(kSeeThrough, Qt::MaskInColor)));
        painter.drawPixmap(target.topLeft(), piece);
    } else {
        painter.drawImage(target.topLeft(), top);
    }
    // Once fully shown, the picture and the current entry are cleared and the tick count starts
    // again at 1.
    if (m_pixelsShown >= m_picture.height()) {
        m_picture = QImage();
        m_current.clear();
        m_pixelsShown = 0;
        m_tickCounter = 1;
    }
}

void CCreditsCtrl::DrawText(QPainter& painter, const QRect& /*band*/, bool measuring)
{
    const CreditsKind kind = KindOf(m_current);
    // A picture that could not be loaded is drawn as text, marker included, in the default font and colour.
    const bool failedPicture = kind == CreditsKind::Picture;
    const QString text = failedPicture ? m_current : withoutMarker(m_current, kind);
    // The band parameter is unused. Band() is read after any widening, below.
    const QFont font = failedPicture ? QWidget::font() : KindFont(kind);
    if (measuring) {
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        if (textWidth > m_bandWidth) m_bandWidth = std::min(textWidth, width());
    }
    const QRect band = Band();
    painter.setFont(font);
    painter.setPen(failedPicture ? QColor(Qt::black) : KindColour(kind));
    painter.setBackgroundMode(Qt::TransparentMode);
    // The box is as tall as the rows scrolled in so far, with its bottom at the band's bottom.
    // Top-aligned text in it shows only its upper rows, so it rises line by line.
    const QRect into(band.left(), band.bottom() + 1 - m_pixelsShown, band.width(), m_pixelsShown);
    painter.drawText(into, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Stacks the entries from the top and stops once y passes the bottom. Pictures take their own
// height, and empty text takes one line of the widget's font. A picture that fails to load is
// drawn as its name in the picture kind's font.
void CCreditsCtrl::BuildStillImage()
{
    m_image = QImage(size(), QImage::Format_RGB32);
    m_image.fill(m_colours[0]);
    QPainter painter(&m_image);
    int y = 0;
    for (const QString& entry : m_entries) {
        if (y >= height()) break;
        const CreditsKind kind = KindOf(entry);
        const QString text = withoutMarker(entry, kind);
        if (kind == CreditsKind::Picture) {
            const QImage picture = m_loadPicture ? m_loadPicture(text) : QImage();
            if (!picture.isNull()) {
                painter.drawImage((width() - picture.width()) / 2, y, picture);
                y += picture.height();
                continue;
            }
        }
        if (text.isEmpty()) {
            y += QFontMetrics(font()).height();
            continue;
        }
        const QFont font = KindFont(kind);
        painter.setFont(font);
        painter.setPen(KindColour(kind));
        const int height = QFontMetrics(font).height();
        painter.drawText(QRect(0, y, width(), height), Qt::AlignHCenter | Qt::TextSingleLine, text);
        y += height;
    }
}

void CCreditsCtrl::paintEvent(QPaintEvent*)
{
    // The still image is built only when no roll is running and the image does not match the
    // widget's size. After a roll stops, its last frame stays while the size is unchanged.
    if (!Running() && m_image.size() != size()) BuildStillImage();
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}
