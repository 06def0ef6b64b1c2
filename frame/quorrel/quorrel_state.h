// What the main window keeps of the content the Quorrel client holds (CQuorrelState), and the small rules
// of the exchange that need no window: the panels' and the client's path forms, whole days, times of day
// compared within a millisecond, and IsSameOrNextSecond.
//
// Paths are never lower-cased: the file systems here tell case apart, and an FTP path carries credentials and
// a server's own folder names.
#pragma once

#include "platform/base/types.h"
#include "platform/com/dispatch.h"

#include <QString>

struct CQuorrelState {
    QString location;
    DATE date = 0;
    QString path;            // as the client gave it
    DATE clientPosition = 0; // last read from or sent to the client
    DATE panelPosition = 0;  // last exchanged with the player panel
    DATE rangeStart = 0;
    DATE rangeEnd = 0;
    float speed = 1.0f;
    LONG playState = 0;
    DATE recorderDay = 0; // time of the recorder's last reported recording time
    DWORD adviseCookie = 0;
    bool inStep = false; // the client and the player panel hold the same content
    QString lastError;
    ComPtr<IDispatch> frameDispatch; // the Frame's, handed to the client at start-up

    // Forgets the content; speed, recorder day, cookie, last error and the Frame's dispatch stay.
    void Reset()
    {
        location.clear();
        path.clear();
        date = clientPosition = panelPosition = rangeStart = rangeEnd = 0;
        playState = 0;
        inStep = false;
    }
};

// The path as the player panel's LoadAudio takes it: trimmed, "file://" put before a path without "://".
// An empty path stays empty.
QString ToPanelPath(const QString& path);
// The path as the client holds it: trimmed, a leading "file://" (in any case) taken off.
QString ToQuorrelPath(const QString& path);

// The day of a DATE (its fraction dropped).
inline long long WholeDay(DATE date)
{
    return static_cast<long long>(date);
}
// The time of day of a DATE in milliseconds (its fraction, rounded to the millisecond).
long long TimeOfDayMs(DATE date);
// True when the two times of day lie within a millisecond of each other.
bool SameTimeOfDay(DATE a, DATE b);
// True when the two DATEs lie within a millisecond of each other.
bool SameMoment(DATE a, DATE b);
// True when B has A's hour, minute and second, or A's hour and minute and the next second.
bool IsSameOrNextSecond(DATE a, DATE b);
