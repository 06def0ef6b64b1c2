// The program's command line: its arguments as given (the program's first step, main.cpp, masked their
// credentials in the process's own argument bytes and keeps them), the arguments joined into the one text
// that requests carry (the start-up request and the hand-over of a second start), and the start switches read
// from it.
//
// Threads: ProgramArguments is made at the top of the program, before any other thread runs.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The program's arguments as given: argv's bytes, which every user of the machine reads in /proc/PID/cmdline,
// have lost their credentials (TakeProgramArguments: a link's enciphered logon, a path's user and password,
// plain or in any escaped form the link reader decodes); the copies here are this process's alone.
class ProgramArguments {
public:
    // `given`: the arguments as given, argc of them.
    ProgramArguments(int argc, char** argv, const char* const* given);

    // The arguments after the program's name.
    QStringList all() const { return m_given.mid(1); }
    // The arguments after the program's name that argv still holds, as given: a library that takes its own
    // options out of the array (QApplication) keeps the other pointers.
    QStringList remaining(int argc, char** argv) const;

private:
    std::vector<const char*> m_pointers;
    QStringList m_given;
};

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
