// Dialog templates as data: a font, a size and items, all in dialog units, laid out in pixels from the
// font's base units.
//
// The base units are measured as dialogs always measured them: the horizontal unit is the average width of
// the 52 letters "A".."Z", "a".."z" ((width / 26 + 1) / 2), the vertical one the font's height; a dialog unit
// is a quarter of the first and an eighth of the second. The template's face is substituted by a font this
// system has ("MS Sans Serif", "Arial" -> Liberation Sans, else DejaVu Sans; "Fixedsys" -> DejaVu Sans
// Mono); the point size becomes pixels at the screen's logical resolution (96 dpi on every platform we
// run), rounded as the old font mapper did. Positions and sizes are converted each on its own, truncating,
// so an item's pixel size depends on its unit size only.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

namespace platform::ui {

// The kinds of dialog items the suite's templates use.
enum class DialogItemKind {
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton, // a radio with the group style starts a new group; the others join the one before
    GroupBox,
    Label,
    Edit,
    UpDown, // a spin box in place of the edit it is the buddy of; see DialogForm
    Custom, // made only by the owner's factory for its class name
};

// Styles that the builder honours; the other bits are kept for the owner.
inline constexpr std::uint32_t ItemStyleGroup = 0x00020000;    // starts a radio group
inline constexpr std::uint32_t ItemStyleTabStop = 0x00010000;  // takes the focus on Tab
inline constexpr std::uint32_t ItemStyleDisabled = 0x08000000; // created disabled
inline constexpr std::uint32_t ItemStyleHidden = 0x10000000; // created hidden (items are visible by default)
inline constexpr std::uint32_t ItemStyleNumber = 0x00002000; // an edit taking digits only

struct DialogItem {
    int id = 0;
    DialogItemKind kind = DialogItemKind::Label;
    QString text;
    std::uint32_t styles = 0;
    QRect rect; // dialog units
    // The owner's own class for this item (made by its factory); empty for the kind's standard widget.
    QString className;
};

struct DialogTemplate {
    QString caption;
    QString fontFace;
    int pointSize = 8;
    QSize size; // dialog units
    std::vector<DialogItem> items;

    // The item with this id, or null.
    const DialogItem* item(int id) const;
};

// Base units in pixels: x is four dialog units across, y eight dialog units down.
struct BaseUnits {
    int x = 0;
    int y = 0;
    friend bool operator==(const BaseUnits&, const BaseUnits&) = default;
};

// The family used for a template face: the substitutes above, an installed face as it is, else DejaVu Sans.
QString substituteFontFamily(const QString& templateFace);
// The font of a template face and point size, in pixels at the logical resolution `dpi`.
QFont templateFont(const QString& templateFace, int pointSize, int dpi = 96);
// Base units of a font, measured as described above.
BaseUnits measureBaseUnits(const QFont& font);

// Dialog units to pixels (positions and sizes each truncated).
int unitsToPixelsX(int units, const BaseUnits& base);
int unitsToPixelsY(int units, const BaseUnits& base);
QSize unitsToPixels(const QSize& units, const BaseUnits& base);
QRect unitsToPixels(const QRect& units, const BaseUnits& base);

// A template's font, base units and size in pixels, measured once.
class TemplateMetrics {
public:
    explicit TemplateMetrics(const DialogTemplate& dialog, int dpi = 96);

    const QFont& font() const { return m_font; }
    const BaseUnits& baseUnits() const { return m_base; }
    QSize pixelSize() const { return m_pixelSize; }
    QRect itemRect(const DialogItem& item) const { return unitsToPixels(item.rect, m_base); }

private:
    QFont m_font;
    BaseUnits m_base;
    QSize m_pixelSize;
};

} // namespace platform::ui
