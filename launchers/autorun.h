// The disc autorun program (VykAutorun): run from a disc's root (autorun.sh, after the desktop asked the
// user), it brings up the installed frame program: through COM activation of "VYK.Frame", else by starting
// the VykFrame of the folder the machine settings name as "LastInstallationDirectory". Only when nothing
// installed is found does it open the disc's own page, "VYKAutorun.htm" beside the program. Its own folder
// stands for the disc's drive. The side effects go through AutorunSystem, so the logic runs with fakes.
#pragma once

#include "platform/com/hresult.h"

#include <QString>
#include <QStringList>

// What RunInstalled found.
enum class InstalledFrame {
    Reached,     // the frame runs (reached or started)
    NotFound,    // no frame registered and no installation folder
    StartFailed, // an installation folder, but its program did not start
};

// The disc's page, beside the program.
inline const QString kAutorunPage = QStringLiteral("VYKAutorun.htm");
// How long the program stays after opening the page, in ms.
inline constexpr DWORD kAutorunPageWaitMs = 5000;

class AutorunSystem {
public:
    virtual ~AutorunSystem() = default;
    // Creates "VYK.Frame" (in-process, handler or local server) and releases it at once.
    virtual HRESULT reachFrame() = 0;
    // Starts a program without arguments, not waiting; false when it did not start.
    virtual bool startProgram(const QString& program) = 0;
    // OpenDocument's result: above 32 is success.
    virtual int openDocument(const QString& document) = 0;
    virtual void sleep(DWORD milliseconds) = 0;
};

class CVykAutorun {
public:
    // ownFolder: the folder of the program (the disc's root).
    CVykAutorun(AutorunSystem& system, QString ownFolder);

    // The program: the installed frame, else the page; always 0.
    int Run();
    InstalledFrame RunInstalled();

    // "LastInstallationDirectory" of the machine settings of this version, else of version 1.1; empty when
    // neither names one.
    static QString InstallationFolder();

private:
    AutorunSystem& m_system;
    QString m_ownFolder;
};
