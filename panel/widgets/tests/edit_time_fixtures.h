// A time field with its spin, limits over one day and a record of what it reports, for the time field tests
// and the test window. Times are on 2026-12-14; the manual scheduler runs the timers.
#pragma once

#include "panel/widgets/edit_time_ctrl.h"
#include "panel/widgets/tests/slider_events.h"
#include "testing/manual_scheduler.h"

#include <QKeyEvent>
#include <QLocale>
#include <QTest>

#include <vector>

namespace fixtures {

// Builds a SYSTEMTIME on the fixed test day with the given clock fields. Every other field stays
// zero, so the weekday and milliseconds are 0.
inline SYSTEMTIME at(int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 14;
    time.wHour = WORD(hour);
    time.wMinute = WORD(minute);
    time.wSecond = WORD(second);
    return time;
}

// Converts the same fixed-day time to a FILETIME for SetTimeLimits. A failed conversion leaves the
// zeroed FILETIME.
inline FILETIME fileTimeAt(int hour, int minute, int second)
{
    FILETIME file{};
    platform::systemTimeToFileTime(at(hour, minute, second), file);
    return file;
}

// Converts a fixed-day time to a variant DATE for the audio file starts. A failed conversion
// leaves 0.
inline DATE dateAt(int hour, int minute, int second)
{
    DATE date = 0;
    platform::systemTimeToVariantTime(at(hour, minute, second), date);
    return date;
}

// "hh:mm:ss", or "zero" for the zero time.
inline QString clockOf(const SYSTEMTIME& time)
{
    // A year of 1601 prints as "zero", so reports of an empty time compare as that word rather
    // than as a clock reading.
    if (time.wYear == 1601) return QStringLiteral("zero");
    return QStringLiteral("%1:%2:%3")
        .arg(time.wHour, 2, 10, QLatin1Char('0'))
        .arg(time.wMinute, 2, 10, QLatin1Char('0'))
        .arg(time.wSecond, 2, 10, QLatin1Char('0'));
}

// Reports arrive as DATE values. They go back through SYSTEMTIME, so both kinds of time compare as
// the same "hh:mm:ss" text.
inline QString clockOf(DATE date)
{
    SYSTEMTIME time{};
    platform::variantTimeToSystemTime(date, time);
    return clockOf(time);
}

// Sets the default locale for its lifetime and restores the earlier one on destruction. Copying is
// deleted so the restore happens once.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    // Default-constructed, so it holds the default locale from before the constructor body runs
    // setDefault. That earlier locale is what the destructor restores.
    QLocale m_saved;
};

inline QLocale twelveHourLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}
inline QLocale twentyFourHourLocale()
{
    return QLocale(QLocale::German, QLocale::Germany);
}

struct Report {
    QString time;
    int code;
    friend bool operator==(const Report&, const Report&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& report)
{
    return out << report.time.toStdString() << "/" << report.code;
}

// The members build in declaration order. The scheduler scope and the locale come before the
// widgets, and they are torn down after them.
struct TimeFieldFixture {
    ManualScheduler clock;
    ScopedScheduler scope{clock};
    LocaleScope locale;
    QWidget parent;
    // Owned by parent, which deletes it. parent is declared after locale, so the widgets die
    // before the old locale returns.
    CVYKEditTimeCtl* field = new CVYKEditTimeCtl(&parent);
    CSpinCtrl* spin = new CSpinCtrl(&parent);
    std::vector<Report> reports;

    explicit TimeFieldFixture(const QLocale& clockLocale = twentyFourHourLocale(),
                              const SYSTEMTIME& shown = at(10, 20, 30))
        : locale(clockLocale)
    {
        parent.resize(260, 80);
        field->setGeometry(4, 4, 200, 50);
        spin->setGeometry(210, 4, 16, 30);
        field->SetSpinBuddy(spin);
        field->SetTimeLimits(fileTimeAt(0, 0, 0), fileTimeAt(23, 59, 59));
        field->SetSystemTime(shown);
        // The handler captures this, so the fixture must stay where it was built. Returning 0 is
        // the handler's result for every report.
        field->SetChangedHandler([this](DATE time, int code) {
            reports.push_back({clockOf(time), code});
            return 0;
        });
    }

    QString shown() const { return clockOf(field->shownTime()); }
    QString edited() const { return clockOf(field->editedTime()); }
    // Presses at the centre of the cell's rectangle, which selects that cell for typing.
    void select(CVYKEditTimeCtl::Cell cell) { press(*field, field->cellRectOf(cell).center()); }
    // Types each character; "\t" is Tab, "\x1b" Esc, "\r" Enter, "<" Shift+Tab.
    void type(const char* script)
    {
        for (const char* c = script; *c; ++c) {
            // '<' is sent as Backtab with Shift held. Every character without a mapping goes to
            // keyClick as a plain key.
            if (*c == '<')
                QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
            else if (*c == '\t')
                QTest::keyClick(field, Qt::Key_Tab);
            else if (*c == '\x1b')
                QTest::keyClick(field, Qt::Key_Escape);
            else if (*c == '\r')
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::keyClick(field, *c);
        }
    }
    void key(Qt::Key key) { QTest::keyClick(field, key); }
    void spinClick(bool up)
    {
        // The spin is 16 by 30. y 3 lies in the upper half and presses up; y 25 lies in the lower
        // half and presses down.
        const QPoint point(8, up ? 3 : 25);
        fixtures::press(*spin, point);
        release(*spin, point);
    }
};

} // namespace fixtures
