// The main window's skin: its pictures, the chrome buttons with their faces and tool texts, the caption
// strip with its two labels, the logo button and the painting of the background, the bands and the frame.
#include "frame/parts/frame_skin.h"

#include "frame/parts/frame_chrome.h"
#include "frame/resources/frame_strings.h"
#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/static_ctrl.h"
#include "panel/widgets/tool_tip.h"
#include "platform/ui/dialog_form.h"
#include "platform/ui/shared_pictures.h"

#include <QAbstractButton>
#include <QFile>
#include <QPainter>

namespace {

// Width in pixels of each textured band PaintBands draws. Paint also grows the panel area by this
// much on every side.
constexpr int kBand = 5;

// The logo button IDC_LOGO: the whole logo picture in its rectangle.
class FrameLogoButton final : public QAbstractButton {
public:
    explicit FrameLogoButton(QWidget* parent) : QAbstractButton(parent) {}
    // The palette is only pointed to, not copied, so it must outlive the button. update()
    // schedules a repaint with the new picture.
    void SetPicture(DibHandle logo, const Palette* palette)
    {
        m_logo = std::move(logo);
        m_palette = palette;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Stretches the whole picture over the button's rectangle.
        PaintDib(painter, rect(), m_logo, QRect(0, 0, DibWidth(m_logo), DibHeight(m_logo)), m_palette);
    }

private:
    DibHandle m_logo;
    const Palette* m_palette = nullptr;
};

// The program's own pictures (the widgets' textures and palette are theirs).
QByteArray frameResource(const char* kind, UINT id)
{
    // Looks up ":/frame/<kind>/<id>" in the Qt resources. A missing resource gives an empty array.
    QFile file(QStringLiteral(":/frame/%1/%2").arg(QLatin1String(kind)).arg(id));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DibHandle loadFrameBitmap(UINT id)
{
    // A BMP file starts with "BM" and a 14-byte file header. The header is cut off to leave the
    // packed DIB; empty, short or foreign data gives nullptr.
    constexpr int kFileHeader = 14;
    const QByteArray file = frameResource("bitmap", id);
    if (file.size() <= kFileHeader || !file.startsWith("BM")) return nullptr;
    return PackedDib::fromBytes(file.mid(kFileHeader));
}

QPixmap loadFrameIcon(UINT id)
{
    return QPixmap::fromImage(platform::ui::readPicture(frameResource("icon", id), "PNG"));
}

struct ChromeButton {
    int id;
    UINT icon;
    // Passed to SetBackground as the button's face edge.
    bool leftEdge;
    UINT tip;
};
constexpr ChromeButton kChromeButtons[] = {
    {IDC_SWITCH_PANELS, IDI_SWITCH_PANELS, true, IDS_TIP_SWITCH_PANELS},
    {IDC_COMPACT_VIEW, IDI_COMPACT_VIEW, true, IDS_TIP_COMPACT_VIEW},
    {IDC_ALWAYS_ON_TOP, IDI_ALWAYS_ON_TOP, false, IDS_TIP_ENABLE_ON_TOP},
    {IDC_PROPERTIES, IDI_PROPERTIES, false, IDS_TIP_PROPERTIES},
    {IDC_HELP, IDI_HELP, false, IDS_TIP_HELP},
    {IDC_MINIMIZE, IDI_MINIMIZE, false, IDS_TIP_MINIMIZE},
    {IDC_CLOSE, IDI_CLOSE, true, IDS_TIP_CLOSE},
};

} // namespace

QWidget* MakeFrameChromeItem(const platform::ui::DialogItem& item, QWidget* parent)
{
    // Each id outside the chrome gives nullptr.
    if (item.id == IDC_CAPTION_STRIP) return new CStaticCtrl(parent);
    if (item.id == IDC_LOGO) return new FrameLogoButton(parent);
    for (const ChromeButton& button : kChromeButtons)
        if (button.id == item.id) return new CButtonCtrl(parent);
    return nullptr;
}

void PreloadSkinPictures()
{
    LoadDibResource(IDB_TEXTURE_FALLING);
    LoadDibResource(IDB_TEXTURE_RISING);
}

bool CFrameSkin::LoadPictures()
{
    m_background = LoadDibResource(IDB_TEXTURE_FALLING);
    m_frameTexture = LoadDibResource(IDB_TEXTURE_RISING);
    m_logo = loadFrameBitmap(IDB_FRAME_LOGO);
    // All three pictures are loaded before the check, so a failing one does not stop the others.
    // The palette is tried first, and any missing piece gives false.
    return LoadPaletteResource(IDB_PANEL_PALETTE, &m_palette) && m_background && m_frameTexture && m_logo;
}

QIcon FrameProgramIcon()
{
    return QIcon(loadFrameIcon(IDI_FRAME_PROGRAM));
}

void CFrameSkin::SetupChrome(bool switchRemoved)
{
    // Tool tip ids are resolved through FrameText.
    setToolTipTextSource([](UINT id) { return FrameText(id); });
    for (const ChromeButton& entry : kChromeButtons) {
        auto* button = m_window.itemAs<CButtonCtrl>(entry.id);
        if (!button) continue;
        button->SetBackground(m_background, &m_palette, entry.leftEdge);
        // A removed switch button still gets its background and tool tip, but no icon.
        if (entry.id != IDC_SWITCH_PANELS || !switchRemoved) button->SetIconPixmap(loadFrameIcon(entry.icon));
        button->SetToolTipText(entry.tip);
    }
    // dynamic_cast leaves IDC_LOGO alone when it is not a FrameLogoButton.
    if (auto* logo = dynamic_cast<FrameLogoButton*>(m_window.item(IDC_LOGO)))
        logo->SetPicture(m_logo, &m_palette);
    CStaticCtrl* strip = Strip();
    if (!strip) return;
    strip->SetBackground(m_frameTexture, &m_palette, false, false);
    const int margin = strip->GetMargin();
    const QRect inner = strip->rect().adjusted(margin, margin, -margin, -margin);
    // Each label fills the strip's inner area, so one label at a time covers the visible strip.
    auto makeLabel = [&](UINT text, const QRect& rect) {
        auto* label = new CStaticCtrl(strip);
        label->setObjectName(QString::number(0xFFFF));
        label->SetMargin(0);
        label->setGeometry(rect);
        label->SetBackground(m_frameTexture, &m_palette, false, false);
        label->SetText(FrameText(text));
        label->show();
        return label;
    };
    m_playbackLabel = makeLabel(IDS_PLAYBACK_PANEL_LABEL, inner);
    // The recording label starts one inner width to the right, out of view. For example, with a
    // 5-pixel margin and a 200-pixel inner width it starts at x = 205, and MoveLabels(200) brings
    // it to x = 5.
    m_recordingLabel = makeLabel(IDS_RECORDING_PANEL_LABEL, inner.translated(inner.width(), 0));
}

void CFrameSkin::UpdateAlwaysOnTopButton(bool topmost)
{
    auto* button = m_window.itemAs<CButtonCtrl>(IDC_ALWAYS_ON_TOP);
    if (!button) return;
    // The button is flipped only when its state differs from `topmost`. The widget ToggleDown
    // returns gets the focus back, unless it is the button itself.
    if (button->IsDisabled() != topmost) {
        QWidget* previous = button->ToggleDown();
        if (previous && previous != button) previous->setFocus();
    }
    button->SetToolTipText(topmost ? IDS_TIP_DISABLE_ON_TOP : IDS_TIP_ENABLE_ON_TOP);
}

CStaticCtrl* CFrameSkin::Strip() const
{
    return m_window.itemAs<CStaticCtrl>(IDC_CAPTION_STRIP);
}

int CFrameSkin::StripTravel() const
{
    const CStaticCtrl* strip = Strip();
    // For example, a 210-pixel strip with a 5-pixel margin travels 200. With no strip the travel
    // is 0.
    return strip ? strip->width() - 2 * strip->GetMargin() : 0;
}

void CFrameSkin::MoveLabels(int stripOffset)
{
    const CStaticCtrl* strip = Strip();
    if (!strip || !m_playbackLabel) return;
    const int margin = strip->GetMargin();
    // At offset 0 the playback label is in view; at offset StripTravel() the recording label takes
    // its place.
    m_playbackLabel->move(margin - stripOffset, margin);
    m_recordingLabel->move(margin + StripTravel() - stripOffset, margin);
}

void CFrameSkin::PaintBands(QPainter& painter, const QRect& rect)
{
    // The left band copies texture columns from the rectangle's own x. The top band copies the
    // texture's last kBand rows, the right band its last kBand columns and the bottom band its
    // first kBand rows.
    const int w = DibWidth(m_frameTexture);
    const int h = DibHeight(m_frameTexture);
    const int left = rect.x(), top = rect.y();
    const int right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    auto band = [&](int l, int t, int r, int b, int sl, int st, int sr, int sb) {
        PaintDib(painter, QRect(l, t, r - l, b - t), m_frameTexture, QRect(sl, st, sr - sl, sb - st),
                 &m_palette);
    };
    band(left, top, left + kBand, bottom, left, top, left + kBand, h);
    band(left, top, right, top + kBand, left, h - kBand, w, h);
    band(right - kBand, top, right, bottom, w - kBand, 0, w, h);
    band(left, bottom - kBand, right, bottom, left, 0, w, kBand);
}

void CFrameSkin::Paint(QPainter& painter, const QRect& client, const QRect& panelArea)
{
    // The background is stretched over the whole client area, then the bands are drawn, then a
    // one-pixel black frame on all four edges.
    PaintDib(painter, client, m_background, QRect(0, 0, DibWidth(m_background), DibHeight(m_background)),
             &m_palette);
    PaintBands(painter, client);
    const QColor black(Qt::black);
    painter.fillRect(QRect(0, 0, client.width(), 1), black);
    painter.fillRect(QRect(0, client.height() - 1, client.width(), 1), black);
    painter.fillRect(QRect(0, 0, 1, client.height()), black);
    painter.fillRect(QRect(client.width() - 1, 0, 1, client.height()), black);
    // The bands are drawn kBand outside the panel area, so they frame the panels without covering
    // them.
    if (!panelArea.isEmpty()) PaintBands(painter, panelArea.adjusted(-kBand, -kBand, kBand, kBand));
}
