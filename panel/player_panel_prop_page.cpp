// The player panel's property page: template 105, the exchange with the panel and the page's place.
#include "panel/player_panel_prop_page.h"

#include "panel/player_panel_strings.h"

#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>

namespace {

using platform::ui::DialogItemKind;
using platform::ui::ItemStyleGroup;
using platform::ui::ItemStyleTabStop;

constexpr int kLowestBackSpace = 0;
constexpr int kHighestBackSpace = 100;
// The most the edit takes as typed (its three digits); the panel refuses what is beyond its range.
constexpr int kLargestTypedBackSpace = 999;

// The back space: the arrows step one second within 0 to 100, while the edit takes any number it holds, so
// that the panel itself refuses a value out of its range.
class BackSpaceSpinBox final : public QSpinBox {
public:
    explicit BackSpaceSpinBox(QWidget* parent) : QSpinBox(parent)
    {
        setRange(kLowestBackSpace, kLargestTypedBackSpace);
        setSingleStep(1);
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }
    void stepBy(int steps) override
    {
        setValue(std::clamp(value() + steps * singleStep(), kLowestBackSpace, kHighestBackSpace));
    }

protected:
    StepEnabled stepEnabled() const override
    {
        StepEnabled enabled = StepNone;
        if (value() < kHighestBackSpace) enabled |= StepUpEnabled;
        if (value() > kLowestBackSpace) enabled |= StepDownEnabled;
        return enabled;
    }
};

// StereoMode of an object: true or false, or none when the object cannot tell it.
std::optional<bool> readStereoMode(IDispatch* object)
{
    const QString name = QStringLiteral("StereoMode");
    DISPID id = DISPID_UNKNOWN;
    if (!object || FAILED(object->GetIDsOfNames(GUID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)))
        return std::nullopt;
    Variant value;
    EXCEPINFO info;
    if (FAILED(platform::dispatchInvoke(object, id, DISPATCH_PROPERTYGET, {}, &value, &info)) ||
        FAILED(value.changeType(VT_I4)))
        return std::nullopt;
    return value.lVal() != 0;
}

} // namespace

const platform::ui::DialogTemplate& PlayerPanelPageTemplate()
{
    static const platform::ui::DialogTemplate dialog{
        QString(),
        QStringLiteral("MS Sans Serif"),
        8,
        QSize(250, 110),
        {
            {IDC_PROPPAGE_GROUP, DialogItemKind::GroupBox, QStringLiteral("Playback Settings"), 0,
             QRect(15, 7, 218, 46), QString()},
            {IDC_PROPPAGE_MONO, DialogItemKind::RadioButton, QStringLiteral("&Mono"),
             ItemStyleGroup | ItemStyleTabStop, QRect(20, 17, 34, 10), QString()},
            {IDC_PROPPAGE_STEREO, DialogItemKind::RadioButton, QStringLiteral("&Stereo"), 0,
             QRect(20, 28, 37, 10), QString()},
            // The label is wider than its text in our font and the spin box stands clear of it (the label's
            // text ran into the box).
            {-1, DialogItemKind::Label, QStringLiteral("&Foot Control Backspace"), 0, QRect(20, 40, 80, 8),
             QString()},
            {IDC_PROPPAGE_BACKSPACE, DialogItemKind::Edit, QString(), ItemStyleTabStop,
             QRect(104, 38, 28, 12), QString()},
            {IDC_PROPPAGE_BACKSPACE_SPIN, DialogItemKind::UpDown, QString(), 0, QRect(125, 38, 11, 12),
             QString()},
            {IDC_PROPPAGE_SECONDS, DialogItemKind::Label, QStringLiteral("Sec"), 0, QRect(137, 40, 14, 8),
             QString()},
        }};
    return dialog;
}

const platform::DispatchTable& CVykPlayerPanelPropPage::dispatchTable()
{
    return VYKPageOrderDispatchTable<CVykPlayerPanelPropPage>();
}

CVykPlayerPanelPropPage::CVykPlayerPanelPropPage()
{
    InitPlayerPanelStrings();
    setPage(PlayerPanelPageTemplate(), PlayerPanelText(IDS_PANEL_PAGE_CAPTION),
            PlayerPanelText(IDS_PANEL_HELP_FILE), kPlayerPanelPageHelpContext);
}

HRESULT CVykPlayerPanelPropPage::get_Priority(SHORT* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = kPlayerPanelPagePriority;
    return S_OK;
}

platform::ui::DialogForm::ItemFactory CVykPlayerPanelPropPage::itemFactory()
{
    // The edit is the spin box itself; the up-down item then has nothing to join and is left out.
    return [](const platform::ui::DialogItem& item, QWidget* parent) -> QWidget* {
        return item.id == IDC_PROPPAGE_BACKSPACE ? new BackSpaceSpinBox(parent) : nullptr;
    };
}

void CVykPlayerPanelPropPage::onInitPage(platform::ui::DialogForm& form)
{
    const platform::ui::DialogTemplate& dialog = form.dialogTemplate();
    const QRect spinRect = form.metrics()
                               .itemRect(*dialog.item(IDC_PROPPAGE_BACKSPACE))
                               .united(form.metrics().itemRect(*dialog.item(IDC_PROPPAGE_BACKSPACE_SPIN)));
    if (auto* spin = form.itemAs<QSpinBox>(IDC_PROPPAGE_BACKSPACE)) spin->setGeometry(spinRect);
}

void CVykPlayerPanelPropPage::exchange(platform::ui::PageExchange& exchange)
{
    platform::ui::DialogForm* page = form();
    if (!page) return;
    exchange.integer(IDC_PROPPAGE_BACKSPACE, QStringLiteral("FootPedalBackSpace"));
    auto* mono = page->itemAs<QRadioButton>(IDC_PROPPAGE_MONO);
    auto* stereo = page->itemAs<QRadioButton>(IDC_PROPPAGE_STEREO);
    if (!mono || !stereo) return;
    if (exchange.saving()) {
        if (stereo->isEnabled()) exchange.radio(IDC_PROPPAGE_MONO, QStringLiteral("StereoMode"));
        return;
    }
    const std::optional<bool> stereoMode =
        objects().empty() ? std::nullopt : readStereoMode(objects().front().get());
    (stereoMode.value_or(true) ? stereo : mono)->setChecked(true);
    mono->setEnabled(stereoMode.has_value());
    stereo->setEnabled(stereoMode.has_value());
}
