/*
 * Builds the property frame's dialog template on the first call and returns that same static
 * object afterwards. Sizes are in dialog units: a tab control fills the top of the 159 by 102
 * dialog, with a hidden page area inside it and the OK, Cancel, Apply and Help buttons in a row
 * along y 86.
 */
#include "dialogs/dialog_templates.h"

using platform::ui::DialogItemKind;
using platform::ui::DialogTemplate;
using platform::ui::ItemStyleDisabled;
using platform::ui::ItemStyleHidden;
using platform::ui::ItemStyleTabStop;

const DialogTemplate& PropertyFrameTemplate()
{
    // The hidden page area (8,22 143x54) lies inside the tab control's rectangle (2,3 155x80). It
    // marks where the frame places a page.
    static const DialogTemplate dialog{
        QStringLiteral("Dialog"),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(159, 102),
        {
            {IDC_FRAME_OK, DialogItemKind::DefaultPushButton, QStringLiteral("OK"), ItemStyleTabStop,
             QRect(2, 86, 50, 14), QString()},
            {IDC_FRAME_CANCEL, DialogItemKind::PushButton, QStringLiteral("Cancel"), ItemStyleTabStop,
             QRect(42, 86, 50, 14), QString()},
            {IDC_FRAME_APPLY, DialogItemKind::PushButton, QStringLiteral("&Apply"),
             ItemStyleTabStop | ItemStyleDisabled, QRect(74, 86, 50, 14), QString()},
            {IDC_FRAME_HELP, DialogItemKind::PushButton, QStringLiteral("Help"), ItemStyleTabStop,
             QRect(107, 86, 50, 14), QString()},
            {IDC_FRAME_TABS, DialogItemKind::Custom, QStringLiteral("Tab1"), ItemStyleTabStop,
             QRect(2, 3, 155, 80), QString::fromLatin1(FrameTabControlClass)},
            {IDC_FRAME_PAGE_AREA, DialogItemKind::Label, QString(), ItemStyleHidden, QRect(8, 22, 143, 54),
             QString()},
        },
    };
    return dialog;
}
