// VykShortcutInterpreter PATH | /regserver | /unregserver: opens an audio shortcut in the objects its
// sections name, or registers or unregisters the shortcut file type (shortcut_interpreter.h). Several
// arguments are joined with blanks into the one argument. The exit status is the interpreter's code taken
// modulo 256 (-1 is 255, -10 is 246).
#include "launchers/shortcut_system.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ComShortcutSystem system;
    CShortcutInterpreter interpreter(system, QCoreApplication::applicationFilePath());
    return interpreter.Run(application.arguments().mid(1).join(QLatin1Char(' ')));
}
