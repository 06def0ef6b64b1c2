/*
 * Describes the player panel's face as a dialog template and makes the widget for each item.
 * makeTemplate lists every item with its id, its rectangle in dialog units and a widget class
 * name. PlayerPanelTemplate builds that list once and keeps it. The factory from
 * PlayerPanelItemFactory turns each item's class name into a new widget under the given parent.
 */
#include "panel/player_panel_template.h"

#include "panel/widgets/button_ctrl.h"
#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/led_ctrl.h"
#include "panel/widgets/level_slider.h"
#include "panel/widgets/message_line.h"
#include "panel/widgets/range_slider.h"
#include "panel/widgets/spin_ctrl.h"
#include "panel/widgets/static_ctrl.h"

using platform::ui::DialogItem;
using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;

namespace {

// Every item made here is of kind Custom, so className alone decides which widget the factory
// builds. Text defaults to empty and styles to none.
DialogItem custom(int id, const char* className, QRect rect, const char* text = "", std::uint32_t styles = 0)
{
    return DialogItem{id,   DialogItemKind::Custom,        QString::fromUtf8(text), styles,
                      rect, QString::fromLatin1(className)};
}

// Items with this style take part in keyboard tab navigation. The spin buttons, the speed marks
// and the two text lines are left without it.
constexpr std::uint32_t tab = platform::ui::ItemStyleTabStop;

DialogTemplate makeTemplate()
{
    DialogTemplate t;
    t.fontFace = QStringLiteral("MS Sans Serif");
    t.pointSize = 8;
    // Width and height are in dialog units. The rectangles below are x, y, width and height in the
    // same units; for example, the master volume spans 274 to 398 across.
    t.size = QSize(401, 111);
    t.items = {
        // Left part: what is loaded, the range overview and the three time fields.
        custom(IDC_PANEL_LOCATION_LINE, kPanelStaticClass, {4, 3, 262, 11},
               "Location and date of the loaded audio"),
        custom(IDC_PANEL_MESSAGE_LINE, kPanelMessageLineClass, {4, 15, 262, 11}, "Selected Audio: --:--:--"),
        custom(IDC_PANEL_RANGE, kPanelRangeClass, {4, 28, 262, 22}, "", tab),
        custom(IDC_PANEL_RANGE_START, kPanelEditTimeClass, {4, 53, 66, 24}, "", tab),
        custom(IDC_PANEL_RANGE_START_SPIN, kPanelSpinClass, {70, 53, 8, 24}),
        custom(IDC_PANEL_PLAY_TIME, kPanelEditTimeClass, {82, 53, 98, 24}, "", tab),
        custom(IDC_PANEL_PLAY_TIME_SPIN, kPanelSpinClass, {180, 53, 8, 24}),
        custom(IDC_PANEL_RANGE_END, kPanelEditTimeClass, {192, 53, 66, 24}, "", tab),
        custom(IDC_PANEL_RANGE_END_SPIN, kPanelSpinClass, {258, 53, 8, 24}),
        // The transport row, the normal-view button (compact view only) and the speed.
        custom(IDC_PANEL_OPEN, kPanelButtonClass, {4, 81, 24, 18}, "OA", tab),
        custom(IDC_PANEL_SAVE, kPanelButtonClass, {30, 81, 24, 18}, "SA", tab),
        custom(IDC_PANEL_REWIND, kPanelButtonClass, {60, 81, 26, 18}, "<<", tab),
        custom(IDC_PANEL_STOP, kPanelButtonClass, {88, 81, 26, 18}, "O", tab),
        custom(IDC_PANEL_PLAY, kPanelButtonClass, {116, 81, 26, 18}, ">", tab),
        custom(IDC_PANEL_FAST_FORWARD, kPanelButtonClass, {144, 81, 26, 18}, ">>", tab),
        custom(IDC_PANEL_NORMAL_VIEW, kPanelButtonClass, {172, 81, 20, 18}, "UNC",
               platform::ui::ItemStyleHidden),
        custom(IDC_PANEL_SPEED, kPanelSliderClass, {196, 81, 70, 14}, "", tab),
        custom(IDC_PANEL_SPEED_SLOW, kPanelLabelClass, {196, 96, 8, 8}, "-"),
        custom(IDC_PANEL_SPEED_NORMAL, kPanelLabelClass, {227, 96, 8, 8}, "o"),
        custom(IDC_PANEL_SPEED_FAST, kPanelLabelClass, {258, 96, 8, 8}, "+"),
        // Right part: the channel buttons over their sliders, the master volume below.
        custom(IDC_PANEL_CHANNEL_BUTTON_FIRST + 0, kPanelLedClass, {274, 3, 30, 16}, "", tab),
        custom(IDC_PANEL_CHANNEL_BUTTON_FIRST + 1, kPanelLedClass, {306, 3, 30, 16}, "", tab),
        custom(IDC_PANEL_CHANNEL_BUTTON_FIRST + 2, kPanelLedClass, {338, 3, 30, 16}, "", tab),
        custom(IDC_PANEL_CHANNEL_BUTTON_FIRST + 3, kPanelLedClass, {370, 3, 30, 16}, "", tab),
        custom(IDC_PANEL_CHANNEL_SLIDER_FIRST + 0, kPanelSliderClass, {282, 22, 14, 70}, "", tab),
        custom(IDC_PANEL_CHANNEL_SLIDER_FIRST + 1, kPanelSliderClass, {312, 22, 14, 70}, "", tab),
        custom(IDC_PANEL_CHANNEL_SLIDER_FIRST + 2, kPanelSliderClass, {342, 22, 14, 70}, "", tab),
        custom(IDC_PANEL_CHANNEL_SLIDER_FIRST + 3, kPanelSliderClass, {372, 22, 14, 70}, "", tab),
        custom(IDC_PANEL_MASTER_VOLUME, kPanelSliderClass, {274, 95, 124, 12}, "", tab),
    };
    return t;
}

} // namespace

const DialogTemplate& PlayerPanelTemplate()
{
    // The function-local static is built on the first call, thread-safely under C++11 rules. The
    // returned reference stays valid for the rest of the program.
    static const DialogTemplate dialog = makeTemplate();
    return dialog;
}

platform::ui::DialogForm::ItemFactory PlayerPanelItemFactory()
{
    // The factory holds no state. Each call compares the class name with the known names in turn
    // and returns a new widget parented to parent, or null when no name matches.
    return [](const platform::ui::DialogItem& entry, QWidget* parent) -> QWidget* {
        const QString& kind = entry.className;
        if (kind == QLatin1String(kPanelButtonClass)) return new CButtonCtrl(parent);
        if (kind == QLatin1String(kPanelLedClass)) return new CLedCtrl(parent);
        // Labels are the only widgets that get the item's text at construction, such as the speed
        // marks "-", "o" and "+". The other items' text is not passed here.
        if (kind == QLatin1String(kPanelLabelClass)) return new CLabelCtrl(entry.text, parent);
        if (kind == QLatin1String(kPanelSpinClass)) return new CSpinCtrl(parent);
        if (kind == QLatin1String(kPanelRangeClass)) return new CAudioRangeCtl(parent);
        if (kind == QLatin1String(kPanelMessageLineClass)) return new CMultiLineTextCtrl(parent);
        if (kind == QLatin1String(kPanelStaticClass)) return new CStaticCtrl(parent);
        if (kind == QLatin1String(kPanelEditTimeClass)) return new CVYKEditTimeCtl(parent);
        if (kind == QLatin1String(kPanelSliderClass)) {
            // Orientation comes from the rectangle. The channel sliders (14 x 70) stand vertical,
            // while the speed slider (70 x 14) and the master volume (124 x 12) lie horizontal.
            const bool vertical = entry.rect.height() > entry.rect.width();
            return new CVelmSliderCtrl(vertical ? Qt::Vertical : Qt::Horizontal, parent);
        }
        return nullptr;
    };
}
