// The panel's face made in this process (the panel's code linked in): without its pictures it shows the box
// and gives up its face before any player is made; the face is made once per window; template
// IDD_PLAYER_PANEL stays inside its 401 x 111 units; a window is refused off the GUI thread.
#include "panel/tests/face/panel_face_test_support.h"

#include <thread>

namespace {

TEST_F(PanelFaceTest, MissingPicturesShowTheBoxAndLeaveNoFaceAndNoPlayer)
{
    SetPanelSkinLoader([](PanelSkins* skins) {
        skins->palette = Palette(QList<QRgb>(256, 0xFF000000));
        return false; // the textures are missing
    });
    QWidget* window = nullptr;
    EXPECT_EQ(createWindow(&window), E_FAIL);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(control->Window(), nullptr);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_TRUE(ui.boxes()[0].text.startsWith(QStringLiteral("Unable to initialise palette or bitmaps.")));
    EXPECT_TRUE(ui.boxes()[0].text.contains(QStringLiteral("0xe004a002"), Qt::CaseInsensitive));
    EXPECT_FALSE(world->called(QStringLiteral("player.create")));
}

TEST_F(PanelFaceTest, TheFaceIsMadeOncePerWindow)
{
    QWidget* window = nullptr;
    ASSERT_EQ(createWindow(&window), S_OK);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(createWindow(&window), S_OK); // moved, not made again
    EXPECT_EQ(world->count(QStringLiteral("player.create")), 1);
    EXPECT_EQ(control->DestroyControlWindow(), S_OK);
    EXPECT_EQ(control->DestroyControlWindow(), S_FALSE);
    ASSERT_EQ(createWindow(&window), S_OK);
    EXPECT_EQ(world->count(QStringLiteral("player.create")), 2);
}

TEST_F(PanelFaceTest, AWindowIsRefusedOffTheGuiThread)
{
    HRESULT result = S_OK;
    std::thread worker([&] {
        QWidget* window = nullptr;
        result = createWindow(&window);
    });
    worker.join();
    EXPECT_EQ(result, RPC_E_WRONG_THREAD);
    EXPECT_EQ(control->Window(), nullptr);
}

TEST_F(PanelFaceTest, TheTemplateFillsFourHundredAndOneByOneHundredElevenUnits)
{
    const platform::ui::DialogTemplate& face = PlayerPanelTemplate();
    EXPECT_EQ(face.size, QSize(401, 111));
    EXPECT_EQ(face.fontFace, QStringLiteral("MS Sans Serif"));
    const QRect area(QPoint(0, 0), face.size);
    for (const platform::ui::DialogItem& item : face.items)
        EXPECT_TRUE(area.contains(item.rect)) << item.id;
    EXPECT_EQ(control->TemplateSize(), platform::ui::TemplateMetrics(face).pixelSize());
}

} // namespace
