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

// The switches of a command line, each a whole argument in any case: "-RegServer"/"-UnregServer" (or with
// "/") as the last argument; "-embedding" and "-automation" anywhere, with the dash only (a text starting
// with "/" is a path here). A link or a path holding a switch's text is no switch.
StartSwitches ReadStartSwitches(const QStringList& arguments);
