// The program's command line: the arguments joined into the one text that requests carry (the start-up
// request and the hand-over of a second start), and the start switches read from it.
#pragma once

#include <QString>
#include <QStringList>

// The arguments after the program's name joined by blanks into a text that the argument parser reads back
// as the same words: an argument that is empty or holds a blank, a tab, a quote or a backslash is put in
// double quotes, with each quote inside written as \".
QString JoinCommandLine(const QStringList& arguments);

enum class RegistrationSwitch { None, Register, Unregister };

struct StartSwitches {
    RegistrationSwitch registration = RegistrationSwitch::None;
    bool embedding = false;  // started by activation ("-embedding")
    bool automation = false; // started for automation ("-automation")
};

// The position just after the first character of `text` at or after `from` that is in `set`; -1 when none.
qsizetype FindOneOf(const QString& text, qsizetype from, const QString& set);

// The switches of a command line: "RegServer"/"UnregServer" after a "-" or "/" when the whole rest of the
// text from there equals the switch (case ignored); "-embedding" and "-automation" as whole arguments in any
// case, with the dash only (a text starting with "/" is a path here).
StartSwitches ReadStartSwitches(const QStringList& arguments);
