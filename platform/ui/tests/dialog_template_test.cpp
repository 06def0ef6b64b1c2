// Dialog templates: faces substituted by fonts we have, base units measured as dialogs measured them, and
// forms laid out from the units those measurements give.
#include "platform/ui/dialog_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

TEST(DialogFont, FacesAreSubstitutedByFontsThisSystemHas)
{
    struct Case {
        const char* face;
        const char* family;
    };
    // Each face maps to one family: case is ignored, an unknown face falls back to DejaVu Sans,
    // and a family the system has maps to itself.
    const Case cases[] = {
        {"MS Sans Serif", "Liberation Sans"}, {"ms sans serif", "Liberation Sans"},
        {"Arial", "Liberation Sans"},         {"Fixedsys", "DejaVu Sans Mono"},
        {"No Such Face", "DejaVu Sans"},      {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        EXPECT_EQ(substituteFontFamily(QString::fromLatin1(c.face)), QString::fromLatin1(c.family));
        // The font that templateFont builds must also resolve to that family, not only the name
        // given back.
        EXPECT_EQ(QFontInfo(templateFont(QString::fromLatin1(c.face), 8)).family(),
                  QString::fromLatin1(c.family));
    }
}

TEST(DialogFont, BaseUnitsAtEightPointsAreTheMeasuredOnes)
{
    struct Case {
        const char* face;
        BaseUnits units;
    };
    // Expected units per face at 8 points: MS Sans Serif, though substituted by Liberation Sans,
    // gives 6 by 12, while DejaVu Sans and Fixedsys give 7 by 13.
    const Case cases[] = {{"MS Sans Serif", {6, 12}}, {"DejaVu Sans", {7, 13}}, {"Fixedsys", {7, 13}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const QFont font = templateFont(QString::fromLatin1(c.face), 8);
        // That is 10.67 pixels before rounding.
        EXPECT_EQ(font.pixelSize(), 11); // 8 points at 96 dpi, rounded
        const BaseUnits measured = measureBaseUnits(font);
        EXPECT_EQ(measured.x, c.units.x);
        EXPECT_EQ(measured.y, c.units.y);
    }
}

TEST(DialogUnits, ConvertPositionsAndSizesEachTruncated)
{
    struct Case {
        BaseUnits base;
        QRect units;
        QRect pixels;
    };
    // Each of x, y, width and height is scaled and truncated on its own: with 6 by 12, x 7 gives
    // 42 / 4 = 10 and height 111 gives 1332 / 8 = 166; the last case shows the width is not right
    // minus left, as width 3 gives 18 / 4 = 4, whereas converting the right edge 4 would give 6
    // and a width of 5.
    const Case cases[] = {
        {{6, 12}, QRect(7, 31, 401, 111), QRect(10, 46, 601, 166)}, // the frame's panel area
        {{7, 13}, QRect(7, 31, 401, 111), QRect(12, 50, 701, 180)},
        {{6, 12}, QRect(0, 0, 0, 0), QRect(0, 0, 0, 0)},
        {{6, 12}, QRect(1, 1, 3, 7), QRect(1, 1, 4, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.units.x() << "," << c.units.y() << " " << c.units.width() << "x"
                                        << c.units.height());
        EXPECT_EQ(unitsToPixels(c.units, c.base), c.pixels);
    }
}

// Nine items: two radio groups each opened by the group style (202 and 210), an edit with an
// up-down after it, a disabled label, a hidden check box and a custom LevelMeter item; several
// tests build it again, and one compares its item count.
DialogTemplate pageTemplate(const char* face)
{
    DialogTemplate t;
    t.caption = QStringLiteral("Page");
    t.fontFace = QString::fromLatin1(face);
    t.pointSize = 8;
    t.size = QSize(250, 110);
    t.items = {
        {202,
         DialogItemKind::RadioButton,
         QStringLiteral("Mono"),
         ItemStyleGroup | ItemStyleTabStop,
         QRect(14, 20, 60, 10),
         {}},
        {203, DialogItemKind::RadioButton, QStringLiteral("Stereo"), 0, QRect(14, 34, 60, 10), {}},
        {1008, DialogItemKind::Edit, {}, ItemStyleNumber, QRect(100, 20, 40, 14), {}},
        {1009, DialogItemKind::UpDown, {}, 0, QRect(140, 20, 10, 14), {}},
        {210, DialogItemKind::RadioButton, QStringLiteral("Left"), ItemStyleGroup, QRect(14, 60, 60, 10), {}},
        {211, DialogItemKind::RadioButton, QStringLiteral("Right"), 0, QRect(14, 74, 60, 10), {}},
        {275,
         DialogItemKind::Label,
         QStringLiteral("Back space"),
         ItemStyleDisabled,
         QRect(100, 40, 80, 8),
         {}},
        {276,
         DialogItemKind::CheckBox,
         QStringLiteral("Hidden"),
         ItemStyleHidden,
         QRect(100, 60, 80, 10),
         {}},
        {300, DialogItemKind::Custom, {}, 0, QRect(160, 80, 40, 20), QStringLiteral("LevelMeter")},
    };
    return t;
}

// Geometry is checked against each face's measured units, so no fixed pixel numbers are needed.
TEST(DialogForm, LaysOutItemsFromTheMeasuredUnits)
{
    for (const char* face : {"MS Sans Serif", "DejaVu Sans"}) {
        SCOPED_TRACE(face);
        DialogForm form(pageTemplate(face));
        const BaseUnits base = measureBaseUnits(templateFont(QString::fromLatin1(face), 8));
        // With MS Sans Serif's 6 by 12 the form is 375 by 165 pixels; with DejaVu Sans's 7 by 13
        // it is 437 by 178, each truncated.
        EXPECT_EQ(form.size(), QSize(250 * base.x / 4, 110 * base.y / 8));
        EXPECT_EQ(form.item(202)->geometry(),
                  QRect(14 * base.x / 4, 20 * base.y / 8, 60 * base.x / 4, 10 * base.y / 8));
        EXPECT_EQ(form.item(275)->geometry().topLeft(), QPoint(100 * base.x / 4, 40 * base.y / 8));
        // Items take the template's face as substituted.
        EXPECT_EQ(QFontInfo(form.item(275)->font()).family(),
                  substituteFontFamily(QString::fromLatin1(face)));
    }
}

TEST(DialogForm, MakesTheStandardWidgetOfEachKindWithItsStyles)
{
    DialogForm form(pageTemplate("MS Sans Serif"));
    EXPECT_EQ(form.itemAs<QRadioButton>(202)->text(), QStringLiteral("Mono"));
    EXPECT_FALSE(form.item(275)->isEnabled());
    EXPECT_TRUE(form.item(276)->isHidden());
    EXPECT_TRUE(form.item(202)->isVisibleTo(&form));
    EXPECT_NE(form.itemAs<QCheckBox>(276), nullptr);
    EXPECT_NE(form.item(300), nullptr); // a custom item nobody makes is a placeholder
    // An id the template lacks gives null.
    EXPECT_EQ(form.item(999), nullptr);
}

TEST(DialogForm, AnUpDownTurnsTheEditBeforeItIntoOneSpinBoxOverBoth)
{
    DialogForm form(pageTemplate("MS Sans Serif"));
    auto* spin = form.itemAs<QSpinBox>(1008);
    ASSERT_NE(spin, nullptr);
    // The up-down's id leads to the same spin box, and no separate line edit is left as a direct
    // child.
    EXPECT_EQ(form.item(1009), spin);
    EXPECT_TRUE(form.findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    const QRect edit = form.metrics().itemRect(*form.dialogTemplate().item(1008));
    const QRect upDown = form.metrics().itemRect(*form.dialogTemplate().item(1009));
    // With 6 by 12, the edit's 100,20 40x14 becomes 150,30 60x21 and the up-down's 140,20 10x14
    // becomes 210,30 15x21, so the spin box covers 150,30 75x21.
    EXPECT_EQ(spin->geometry(), edit.united(upDown));
}

TEST(DialogForm, RadiosFormExclusiveGroupsStartedByTheGroupStyle)
{
    DialogForm form(pageTemplate("MS Sans Serif"));
    ASSERT_NE(form.radioGroupOf(202), nullptr);
    EXPECT_EQ(form.radioGroupOf(202), form.radioGroupOf(203));
    // Radio 210 opens a new group through its group style, though nothing else separates it from
    // 203.
    EXPECT_NE(form.radioGroupOf(202), form.radioGroupOf(210));
    EXPECT_EQ(form.radioGroupOf(210), form.radioGroupOf(211));

    // Checking 202 after 203 must clear 203, while 210, checked in between, belongs to another
    // group.
    form.itemAs<QRadioButton>(203)->setChecked(true);
    form.itemAs<QRadioButton>(210)->setChecked(true);
    form.itemAs<QRadioButton>(202)->setChecked(true);
    EXPECT_FALSE(form.itemAs<QRadioButton>(203)->isChecked());
    EXPECT_TRUE(form.itemAs<QRadioButton>(210)->isChecked()); // the other group is untouched
}

// Templates were measured with another face: a text the rectangle would cut grows to the right as far as its
// neighbours let it.
TEST(DialogForm, ACutTextGrowsToTheNextItemOrTheEdgeOfWhatFramesIt)
{
    const QString text = QStringLiteral("&A label longer than its box");
    enum class Limit { Text, Neighbour, Frame, Form };
    struct Case {
        const char* name;
        DialogItemKind kind;
        QRect rect;                    // the cut item, id 1
        std::vector<DialogItem> other; // id 2 limits it where there is a limit
        Limit limit;
    };
    // The cut item's rows decide what limits it: the edit at y 4 with height 12 overlaps the
    // radio's rows 5 to 14 and stops it, while the edit at y 14 starts below the label's rows 5 to
    // 12 and does not.
    const Case cases[] = {
        {"label alone", DialogItemKind::Label, QRect(5, 5, 20, 8), {}, Limit::Text},
        {"check box alone", DialogItemKind::CheckBox, QRect(5, 5, 20, 10), {}, Limit::Text},
        {"radio beside an edit",
         DialogItemKind::RadioButton,
         QRect(5, 5, 20, 10),
         {{2, DialogItemKind::Edit, {}, 0, QRect(40, 4, 50, 12), {}}},
         Limit::Neighbour},
        {"label in a group box",
         DialogItemKind::Label,
         QRect(10, 15, 20, 8),
         {{2, DialogItemKind::GroupBox, QStringLiteral("Group"), 0, QRect(5, 5, 40, 30), {}}},
         Limit::Frame},
        {"label near the form's edge", DialogItemKind::Label, QRect(180, 50, 15, 8), {}, Limit::Form},
        {"an item below does not limit it",
         DialogItemKind::Label,
         QRect(5, 5, 20, 8),
         {{2, DialogItemKind::Edit, {}, 0, QRect(40, 14, 50, 12), {}}},
         Limit::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A 200 by 60 unit form with no caption and MS Sans Serif at 8 points; the cut item comes
        // first as id 1.
        DialogTemplate t{{}, QStringLiteral("MS Sans Serif"), 8, QSize(200, 60), {}};
        t.items.push_back({1, c.kind, text, 0, c.rect, {}});
        t.items.insert(t.items.end(), c.other.begin(), c.other.end());
        DialogForm form(t);
        QWidget* cut = form.item(1);
        const QRect placed = form.metrics().itemRect(*form.dialogTemplate().item(1));
        // The text must really be wider than its placed rectangle, else every case would pass
        // trivially.
        ASSERT_GT(cut->sizeHint().width(), placed.width());
        EXPECT_EQ(cut->geometry().topLeft(), placed.topLeft());
        EXPECT_EQ(cut->height(), placed.height());
        // Without an id 2 the rectangle is empty; the cases that have none are Text or Form, which
        // do not read it.
        const QRect other = form.item(2) ? form.item(2)->geometry() : QRect();
        switch (c.limit) {
        case Limit::Text:
            EXPECT_EQ(cut->width(), cut->sizeHint().width());
            break;
        case Limit::Neighbour:
            EXPECT_EQ(cut->geometry().right() + 1, other.left());
            break;
        case Limit::Frame: // as far in from the frame's right edge as from its left
            EXPECT_EQ(other.right() - cut->geometry().right(), placed.left() - other.left());
            break;
        // With 6 by 12 the form is 300 pixels wide and the label at 180 units starts at 270, so it
        // can grow to 30 pixels.
        case Limit::Form:
            EXPECT_EQ(cut->geometry().right() + 1, form.width());
            break;
        }
    }

    // A text that fits keeps its rectangle.
    DialogTemplate fits{{}, QStringLiteral("MS Sans Serif"), 8, QSize(100, 60), {}};
    fits.items.push_back({1, DialogItemKind::Label, QStringLiteral("OK"), 0, QRect(5, 5, 60, 8), {}});
    DialogForm form(fits);
    EXPECT_EQ(form.item(1)->geometry(), form.metrics().itemRect(*form.dialogTemplate().item(1)));
}

// A combo box's rectangle holds its dropped list; closed, the box is as tall as its font makes it.
TEST(DialogForm, AComboBoxTakesItsClosedHeight)
{
    DialogTemplate t{{}, QStringLiteral("MS Sans Serif"), 8, QSize(100, 100), {}};
    // The 63-unit height, 94 pixels at 6 by 12, is far taller than the closed box.
    t.items.push_back({1, DialogItemKind::Custom, {}, 0, QRect(5, 5, 80, 63), QStringLiteral("ComboBox")});
    // The owner's factory makes an editable QComboBox for the ComboBox class and returns null
    // otherwise, leaving every other item to the form.
    DialogForm form(t, nullptr, [](const DialogItem& item, QWidget* parent) -> QWidget* {
        if (item.className != QLatin1String("ComboBox")) return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setEditable(true);
        return combo;
    });
    auto* combo = form.itemAs<QComboBox>(1);
    ASSERT_NE(combo, nullptr);
    const QRect placed = form.metrics().itemRect(*form.dialogTemplate().item(1));
    // The combo keeps the rectangle's position and width but takes its own size-hint height, under
    // half of the 94 pixels.
    EXPECT_EQ(combo->geometry(), QRect(placed.topLeft(), QSize(placed.width(), combo->sizeHint().height())));
    EXPECT_LT(combo->height(), placed.height() / 2);
}

TEST(DialogForm, OwnersPutTheirOwnClassOnItems)
{
    std::vector<int> asked;
    // The factory is asked once per template item; null means the form makes its standard widget
    // for that item.
    DialogForm form(pageTemplate("MS Sans Serif"), nullptr,
                    [&](const DialogItem& item, QWidget* parent) -> QWidget* {
                        asked.push_back(item.id);
                        if (item.className == QLatin1String("LevelMeter"))
                            return new QLabel(QStringLiteral("meter"), parent);
                        if (item.id == 275) return new QPushButton(item.text, parent);
                        return nullptr;
                    });
    // The template has nine items, so the factory is asked nine times.
    EXPECT_EQ(asked.size(), pageTemplate("MS Sans Serif").items.size());
    EXPECT_EQ(form.itemAs<QLabel>(300)->text(), QStringLiteral("meter"));
    ASSERT_NE(form.itemAs<QPushButton>(275), nullptr);
    // An owner's widget is still placed at the item's converted rectangle.
    EXPECT_EQ(form.item(275)->geometry(), form.metrics().itemRect(*form.dialogTemplate().item(275)));
    EXPECT_FALSE(form.item(275)->isEnabled()); // the template's styles apply to the owner's widget too
}

TEST(DialogForm, ALabelsAmpersandMarksTheKeyOfTheNextFocusItemAndTwoAreOne)
{
    DialogTemplate t;
    t.fontFace = QStringLiteral("MS Sans Serif");
    t.size = QSize(200, 100);
    // Label 1 is followed by label 2, which takes no focus, so its buddy is the next focus item,
    // the edit that became a spin box with its up-down.
    t.items = {
        {1, DialogItemKind::Label, QStringLiteral("&Folders/Drives"), 0, QRect(5, 5, 60, 9), {}},
        {2, DialogItemKind::Label, QStringLiteral("not a stop"), 0, QRect(5, 15, 60, 9), {}},
        {3, DialogItemKind::Edit, {}, ItemStyleTabStop, QRect(70, 5, 40, 12), {}},
        {4, DialogItemKind::UpDown, {}, 0, QRect(110, 5, 10, 12), {}},
        {5, DialogItemKind::Label, QStringLiteral("&Count"), 0, QRect(5, 30, 60, 9), {}},
        {6, DialogItemKind::Edit, {}, ItemStyleTabStop, QRect(70, 30, 40, 12), {}},
        {7, DialogItemKind::Label, QStringLiteral("Save && &Close"), 0, QRect(5, 45, 60, 9), {}},
    };
    DialogForm form(t);
    // The buddy of a label before an edit that became a spin box is the spin box.
    EXPECT_EQ(form.itemAs<QLabel>(1)->buddy(), form.item(3));
    EXPECT_NE(qobject_cast<QSpinBox*>(form.item(3)), nullptr);
    EXPECT_EQ(form.itemAs<QLabel>(5)->buddy(), form.item(6));
    // Nothing after it takes the focus: the text shows without its marks.
    EXPECT_EQ(form.itemAs<QLabel>(7)->buddy(), nullptr);
    EXPECT_EQ(form.itemAs<QLabel>(7)->text(), QStringLiteral("Save & Close"));

    struct Case {
        const char* text;
        const char* shown;
    };
    // A doubled ampersand shows as one, a single one is dropped, and a trailing lone one vanishes.
    for (const Case& c : {Case{"&Location / Days", "Location / Days"}, Case{"A && B", "A & B"},
                          Case{"plain", "plain"}, Case{"end&", "end"}})
        EXPECT_EQ(DialogForm::withoutMnemonics(QString::fromLatin1(c.text)), QString::fromLatin1(c.shown))
            << c.text;
}

} // namespace
