// VykShortcutInterpreter PATH | /regserver | /unregserver: opens an audio shortcut in the objects its
// sections name, or registers or unregisters the shortcut file type (shortcut_interpreter.h). Several
// arguments are joined with blanks into the one argument. The exit status is the interpreter's code taken
// modulo 256 (-1 is 255, -10 is 246). Without a display a failure goes to the standard error only.
#include "launchers/shortcut_system.h"
#include "platform/ui/display.h"

#include <QApplication>

#include <vector>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool onDisplay = platform::ui::windowsShow();
    // Without a display this process alone goes offscreen (as an argument, not in the environment a frame
    // started from here inherits).
    std::vector<char*> qtArguments(argv, argv + argc);
    char platformSwitch[] = "-platform";
    char offscreen[] = "offscreen";
    if (!onDisplay) qtArguments.insert(qtArguments.begin() + 1, {platformSwitch, offscreen});
    int qtCount = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtCount, qtArguments.data());
    ComShortcutSystem system(onDisplay);
    CShortcutInterpreter interpreter(system, QCoreApplication::applicationFilePath());
    return interpreter.Run(arguments.join(QLatin1Char(' ')));
}
