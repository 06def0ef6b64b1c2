// StoreDayRule: which files of a folder are the audio of one location and day. It is the one rule of the
// disk source and the web source, for a folder on disk and for a server's listing of one: a name of the
// form "<location>_*_*.wav" compared without regard to case (recorders on other systems wrote names and
// extensions in another case), whose location (the name up to its first "_") is the location and whose
// start (its sixteen hexadecimal digits) falls on the day. Every character a location may hold is taken
// as it is ("[" included); only "*" and "?" of the form are wildcards.
//
// Threads: a rule is not changed once made; any thread may use it.
#pragma once

#include "platform/base/types.h"
#include "shared/time/vyk_date_time.h"

#include <QByteArray>
#include <QString>

class StoreDayRule {
public:
    StoreDayRule(const QString& location, const CVykDateTime& day);

    // Whether a name has the location's form, "<location>_*_*.wav" without regard to case.
    bool HasForm(const QString& name) const;
    // Whether a name as a folder lists it (bytes) may have that form: false only when its first bytes
    // differ from an ASCII location's in more than case, so that the other locations of a store folder are
    // turned away undecoded.
    bool MayHaveForm(const char* native) const;
    // Whether a name of the form, whose start is `start` (StartTimeFromName of it), is the location's and
    // starts on the day.
    bool IsOfDay(QStringView name, ULONGLONG start) const;
    // The whole rule for a file name.
    bool Takes(const QString& name) const;
    // Whether a text (a listing line) may hold a name of the form: false only when no part of it has it.
    bool MayBeIn(const QString& text) const;

    const QString& Location() const { return m_location; }
    const CVykDateTime& Day() const { return m_day; }

    // Whether a name matches a pattern of "*" and "?" without regard to case.
    static bool MatchesPattern(QStringView name, QStringView pattern);

private:
    QString m_location;
    QString m_pattern;   // "<location>_*_*.wav"
    QString m_anywhere;  // the same with "*" around it
    QByteArray m_prefix; // "<location>_" of an ASCII location without wildcards; else empty
    CVykDateTime m_day;
};
