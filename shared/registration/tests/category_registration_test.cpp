/*
 * Tests category registration against the standard categories manager on a temporary registry.
 * Results are checked through the manager's information interface. The fixture swaps in a
 * recording message service, so shown errors are captured rather than displayed, and it restores
 * the previous service afterwards. The cases cover a description registered and removed, a long
 * description cut, a category withdrawn that was never registered, a category shared by two
 * classes, and a failure forced by pointing the registry at a directory that cannot be created.
 */
#include "platform/com/activation.h"
#include "platform/com/categories.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "shared/errors/message_service.h"
#include "shared/registration/category_registration.h"
#include "testing/recording_message_service.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Two distinct class identifiers serve as separate implementers of one category.
constexpr CLSID kDiskSource = makeGuid("{5A0C3E11-7B2D-4C55-8E90-1D2B3C4D5E01}");
constexpr CLSID kWebSource = makeGuid("{5A0C3E11-7B2D-4C55-8E90-1D2B3C4D5E02}");

class CategoryRegistrationTest : public TempRegistryTest {
protected:
    void SetUp() override
    {
        // The service is swapped before any call under test, so every box lands in messages.boxes.
        previous = SetMessageService(&messages);
        ASSERT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   uuidof<ICatInformation>(), information.putVoid()),
                  S_OK);
    }
    void TearDown() override
    {
        SetMessageService(previous);
        // Each recorded box must have no owner window, as the registration code shows its failures
        // without one.
        for (const RecordingMessageService::Box& box : messages.boxes)
            EXPECT_EQ(box.owner, nullptr);
    }

    HRESULT description(REFGUID catid, QString* text)
    {
        // Reads with the same locale the registration code writes with, so the stored description
        // is found.
        return information->GetCategoryDesc(catid, 0x800, text);
    }

    RecordingMessageService messages;
    IMessageService* previous = nullptr;
    ComPtr<ICatInformation> information;
};

TEST_F(CategoryRegistrationTest, RegistersAndUnregistersTheCategory)
{
    EXPECT_EQ(RegisterComponentCategory(CATID_VYKAudioSource, QStringLiteral("VYK Audio Source"), TRUE, TRUE),
              S_OK);
    QString text;
    ASSERT_EQ(description(CATID_VYKAudioSource, &text), S_OK);
    EXPECT_EQ(text, QStringLiteral("VYK Audio Source"));

    // Unregistering does not use the description, so an empty one is passed.
    EXPECT_EQ(RegisterComponentCategory(CATID_VYKAudioSource, QString(), FALSE, TRUE), S_OK);
    EXPECT_EQ(description(CATID_VYKAudioSource, &text), CAT_E_CATIDNOEXIST);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CategoryRegistrationTest, LongDescriptionIsCutTo127Characters)
{
    const QString longText(200, QLatin1Char('d'));
    ASSERT_EQ(RegisterComponentCategory(CATID_VYKSaveAudioAddIn, longText, TRUE, FALSE), S_OK);
    QString text;
    ASSERT_EQ(description(CATID_VYKSaveAudioAddIn, &text), S_OK);
    EXPECT_EQ(text, longText.left(127));
}

TEST_F(CategoryRegistrationTest, UnregisteringANeverRegisteredCategoryGivesTheManagersResult)
{
    // Withdrawing a category that was never registered gives S_OK from the manager and shows
    // nothing.
    EXPECT_EQ(RegisterComponentCategory(CATID_VYKAudioBrowserPage, QString(), FALSE, TRUE), S_OK);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CategoryRegistrationTest, CategoryStaysWhileAnotherClassImplementsIt)
{
    const QString name = QStringLiteral("VYK Audio Source");
    ASSERT_EQ(RegisterComponentCategory(CATID_VYKAudioSource, name, TRUE, TRUE, kDiskSource), S_OK);
    ASSERT_EQ(RegisterComponentCategory(CATID_VYKAudioSource, name, TRUE, TRUE, kWebSource), S_OK);
    EXPECT_EQ(information->IsClassOfCategories(kWebSource, 1, &CATID_VYKAudioSource, ULONG(-1), nullptr),
              S_OK);

    // The disk source still implements the category, so removing the web source leaves the
    // category and its description. Removing the disk source then deletes the category.
    EXPECT_EQ(RegisterComponentCategory(CATID_VYKAudioSource, name, FALSE, TRUE, kWebSource), S_OK);
    EXPECT_EQ(information->IsClassOfCategories(kWebSource, 1, &CATID_VYKAudioSource, ULONG(-1), nullptr),
              S_FALSE);
    QString text;
    EXPECT_EQ(description(CATID_VYKAudioSource, &text), S_OK);

    EXPECT_EQ(RegisterComponentCategory(CATID_VYKAudioSource, name, FALSE, TRUE, kDiskSource), S_OK);
    EXPECT_EQ(description(CATID_VYKAudioSource, &text), CAT_E_CATIDNOEXIST);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CategoryRegistrationTest, FailureIsReturnedAndShownOnlyWhenAsked)
{
    // A registry that cannot be written.
    const QByteArray previousDir = qgetenv("VYK_REGISTRY_DIR");
    // No directory can be made below /dev/null, so registry writes fail. The cached hives are
    // dropped so that the new directory takes effect, and dropped again afterwards so later tests
    // see the restored one.
    qputenv("VYK_REGISTRY_DIR", "/dev/null/registry");
    platform::Registry::dropCachedHives();
    const HRESULT quiet = RegisterComponentCategory(CATID_VYKAudioSource, QStringLiteral("x"), TRUE, FALSE);
    const HRESULT shown = RegisterComponentCategory(CATID_VYKAudioSource, QStringLiteral("x"), TRUE, TRUE);
    qputenv("VYK_REGISTRY_DIR", previousDir);
    platform::Registry::dropCachedHives();

    EXPECT_TRUE(FAILED(quiet));
    // Both calls fail with the same code, and only the one with showErrors set adds a box.
    EXPECT_EQ(shown, quiet);
    ASSERT_EQ(messages.boxes.size(), 1u);
    // The box carries the register-failure text rather than the manager-failure one, so the
    // manager was created and the category write failed. The code is shown as eight hex digits.
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("Unable to register component category (0x%1)")
                                          .arg(std::uint32_t(shown), 8, 16, QLatin1Char('0')));
}

} // namespace
