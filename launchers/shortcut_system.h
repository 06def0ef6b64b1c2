// The shortcut interpreter's system: COM on the calling thread (a single-threaded apartment), the frame and
// the file bag by activation, programs started from argument lists (never through a shell), failures in the
// suite's error box on the display (and on the standard error, where a terminal may read them).
#pragma once

#include "launchers/shortcut_interpreter.h"

class ComShortcutSystem : public ShortcutSystem {
public:
    // onDisplay: boxes can be shown (a QApplication on a display runs).
    explicit ComShortcutSystem(bool onDisplay) : m_onDisplay(onDisplay) {}

    bool initializeCom() override;
    void uninitializeCom() override;
    HRESULT createLoader(REFCLSID clsid, ComPtr<IPersistPropertyBag>& loader) override;
    HRESULT createFileBag(const QString& file, const QString& section, ComPtr<IPropertyBag>& bag) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    int runProgram(const QString& program, const QStringList& arguments) override;
    void showFailure(const QString& text, HRESULT code) override;

private:
    bool m_onDisplay;
};
