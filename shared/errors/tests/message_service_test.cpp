// The default message service shows its boxes through the UI services, so tests and the desktop layer see
// every error box the same way.
#include "shared/errors/message_service.h"
#include "testing/recording_ui_services.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(DefaultMessageService, ShowsErrorBoxesThroughTheUiServicesInTheForeground)
{
    RecordingUiServices services;
    ScopedUiServices installed(services);
    IMessageService* previous = SetMessageService(nullptr);
    QWidget owner;
    TheMessageService().ShowError(QStringLiteral("VYK Velm"), QStringLiteral("Disk gone."), &owner);
    SetMessageService(previous);

    ASSERT_EQ(services.boxes().size(), 1u);
    const RecordingUiServices::Box& box = services.boxes()[0];
    EXPECT_EQ(box.caption, QStringLiteral("VYK Velm"));
    EXPECT_EQ(box.text, QStringLiteral("Disk gone."));
    EXPECT_EQ(box.icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(box.buttons, platform::ui::MessageButtons::Ok);
    EXPECT_EQ(box.owner, &owner);
    EXPECT_TRUE(box.foreground);
}

} // namespace
