// The disc autorun program's logic with a fake system and a registry of its own: a frame reached by
// activation opens nothing, an installation folder's frame is started (this version's key before the older
// one), and only without either does the page beside the program open.
#include "launchers/autorun.h"
#include "platform/registry/registry.h"
#include "testing/temp_registry.h"

#include <gtest/gtest.h>

namespace {

// Records what the autorun logic asks of the system instead of doing it.
class FakeAutorunSystem final : public AutorunSystem {
public:
    HRESULT reachFrame() override { return reachResult; }
    bool startProgram(const QString& program) override
    {
        started.append(program);
        return startWorks;
    }
    int openDocument(const QString& document) override
    {
        opened.append(document);
        return 33;
    }
    // Waits are summed, so the test checks the total time slept, not each call.
    void sleep(DWORD milliseconds) override { slept += milliseconds; }

    // By default activation fails as an unregistered class, so only a case that sets S_OK reaches
    // a frame this way.
    HRESULT reachResult = REGDB_E_CLASSNOTREG;
    bool startWorks = true;
    QStringList started;
    QStringList opened;
    DWORD slept = 0;
};

// Writes LastInstallationDirectory under the version's key; ASSERT in this void helper only ends
// the helper, so callers continue after a failed write.
void setInstallation(const char* version, const QString& folder)
{
    platform::RegistryKey key;
    ASSERT_EQ(
        key.create(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\VYK\\VYK Velm\\") + QLatin1String(version)),
        ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(QStringLiteral("LastInstallationDirectory"),
                           platform::RegistryValue::fromString(folder)),
              ERROR_SUCCESS);
}

} // namespace

TEST(AutorunTest, TheInstalledFrameComesUpAndOnlyWithoutOneThePageOpens)
{
    const QString disc = QStringLiteral("/media/disc");
    struct Case {
        const char* what;
        HRESULT reach;
        QString installed20;
        QString installed11;
        bool startWorks;
        InstalledFrame found;
        QStringList started;
        QStringList opened;
    } cases[] = {
        {"reached by activation", S_OK, QStringLiteral("/opt/a"), {}, true, InstalledFrame::Reached, {}, {}},
        {"nothing installed",
         REGDB_E_CLASSNOTREG,
         {},
         {},
         true,
         InstalledFrame::NotFound,
         {},
         {QStringLiteral("/media/disc/VYKAutorun.htm")}},
        {"this version's folder",
         REGDB_E_CLASSNOTREG,
         QStringLiteral("/opt/a"),
         QStringLiteral("/opt/old"),
         true,
         InstalledFrame::Reached,
         {QStringLiteral("/opt/a/VykFrame")},
         {}},
        {"the older version's folder",
         CO_E_SERVER_EXEC_FAILURE,
         {},
         QStringLiteral("/opt/old"),
         true,
         InstalledFrame::Reached,
         {QStringLiteral("/opt/old/VykFrame")},
         {}},
        {"a folder without its program",
         REGDB_E_CLASSNOTREG,
         QStringLiteral("/opt/gone"),
         {},
         false,
         InstalledFrame::StartFailed,
         {QStringLiteral("/opt/gone/VykFrame")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A registry of its own per case, so one case's installation keys cannot leak into the
        // next.
        TempRegistry registry;
        if (!c.installed20.isEmpty()) setInstallation("2.0", c.installed20);
        if (!c.installed11.isEmpty()) setInstallation("1.1", c.installed11);
        FakeAutorunSystem system;
        system.reachResult = c.reach;
        system.startWorks = c.startWorks;
        EXPECT_EQ(CVykAutorun(system, disc).RunInstalled(), c.found);

        // A second fake, so that started, opened and slept reflect Run alone and not the earlier
        // RunInstalled call.
        FakeAutorunSystem program;
        program.reachResult = c.reach;
        program.startWorks = c.startWorks;
        // Run returns 0 in every case, including a failed start.
        EXPECT_EQ(CVykAutorun(program, disc).Run(), 0);
        EXPECT_EQ(program.started, c.started);
        EXPECT_EQ(program.opened, c.opened);
        // The page wait is expected exactly when the page was opened, and no wait otherwise.
        EXPECT_EQ(program.slept, c.opened.isEmpty() ? 0u : kAutorunPageWaitMs);
    }
}
