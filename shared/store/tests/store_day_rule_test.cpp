#include "shared/store/store_day_rule.h"

#include "testing/storegen/store_writer.h"

#include <gtest/gtest.h>

namespace {

// 13 Dec 2026, 10:00 and a minute before the day.
QString startDigits(const FILETIME& start)
{
    return QStringLiteral("%1").arg(start.value(), 16, 16, QLatin1Char('0'));
}

} // namespace

// The names a folder may hold for one location and day, in every case and with the characters a location
// name may carry: the day's are those of the location (whatever the case of the name and of ".wav") that
// start on the day.
TEST(StoreDayRule, TakesTheNamesOfTheLocationAndDay)
{
    const QString day = startDigits(store_fixture::fileTime(2026, 12, 13, 10));
    const QString before = startDigits(store_fixture::fileTime(2026, 12, 12, 23, 59, 59));
    const struct {
        const char* location;
        QString name;
        bool taken;
    } rows[] = {
        {"MZ", "MZ_13-12-26 10-00_" + day + ".wav", true},
        {"MZ", "mz_13-12-26 10-00_" + day + ".wav", true},
        {"MZ", "Mz_x_" + day.toUpper() + ".WAV", true},
        {"North Gate", "NORTH GATE_x_" + day + ".Wav", true},
        {"Ward[2]", "Ward[2]_x_" + day + ".wav", true},
        {"Ward[2]", "ward[2]_x_" + day + ".wav", true},
        {"Ward[2]", "Ward2_x_" + day + ".wav", false},      // "[2]" is no class of characters
        {"Ward2", "Ward[2]_x_" + day + ".wav", false},      // nor the other way round
        {"Room{1,2}", "Room{1,2}_x_" + day + ".wav", true}, // braces as they are
        {"MZ", "MZ_x_" + before + ".wav", false},           // the day before
        {"MZ", "MZ1_x_" + day + ".wav", false},             // a look-alike location
        {"MZ", "MZ_" + day + ".wav", false},                // one "_" only
        {"MZ", "MZ_x_" + day + ".tmp", false},              // incomplete
        {"MZ", "MZ_x_" + day.left(15) + ".wav", false},     // no start
        {"MZ", "MZ_x_" + day + ".wav.txt", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const StoreDayRule rule(QString::fromUtf8(row.location), CVykDateTime(46369.0));
        EXPECT_EQ(rule.Takes(row.name), row.taken);
        // A listing line that ends in a name the rule takes may hold one; the folder's bytes of it may have
        // the form.
        if (!row.taken) continue;
        EXPECT_TRUE(rule.MayBeIn(QStringLiteral("-rw-r--r--   1 ftp ftp  3244 Dec 13 10:00 ") + row.name));
        EXPECT_TRUE(rule.MayHaveForm(row.name.toUtf8().constData()));
    }
}

// A line or a folder's name that cannot hold a name of the location is told so before it is read further.
TEST(StoreDayRule, TurnsOtherLocationsAwayEarly)
{
    const QString day = startDigits(store_fixture::fileTime(2026, 12, 13, 10));
    const StoreDayRule rule(QStringLiteral("Court1"), CVykDateTime(46369.0));
    for (const char* native : {"Court12_x_y.wav", "Court_1_x_y.wav", "North Gate_x_y.wav", ""})
        EXPECT_FALSE(rule.MayHaveForm(native)) << native;
    EXPECT_TRUE(rule.MayHaveForm("COURT1_x_y.WAV"));
    EXPECT_FALSE(
        rule.MayBeIn(QStringLiteral("-rw-r--r-- 1 ftp ftp 9 Dec 13 10:00 Court12_x_") + day + ".wav"));
    EXPECT_FALSE(rule.MayBeIn(QStringLiteral("drwxr-xr-x 2 ftp ftp 4096 Dec 13 10:00 Court1")));
    // A location of other letters is left to the whole match.
    const StoreDayRule other(QStringLiteral("Küche"), CVykDateTime(46369.0));
    EXPECT_TRUE(other.MayHaveForm(QStringLiteral("KÜCHE_x_y.wav").toUtf8().constData()));
    EXPECT_TRUE(other.Takes(QStringLiteral("KÜCHE_x_") + day + ".wav"));
}
