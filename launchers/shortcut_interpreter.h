// The shortcut interpreter (VykShortcutInterpreter): opens an audio shortcut (".vyk", an INI file written
// through the file bag) by letting the object each section names load itself from the file, and registers
// or unregisters the shortcut file type. The exit code tells what happened; a shortcut that cannot be opened
// is also shown to the user, as the frame shows its failures (the loader's own failures are its to show).
//
// A shortcut comes by mail or from a share, so its section names choose nothing freely: only the ProgIDs of
// kLoaderAllowList are created (the section "Audio" stands for "VYK.Frame"); others are skipped. The
// program's side effects (creating objects, starting programs, writing the registry) go through
// ShortcutSystem, so the logic runs with fakes.
//
// Threads: one interpreter runs on the thread that made it.
#pragma once

#include "interfaces/vyk_error_codes.h"
#include "platform/base/types.h"
#include "platform/com/com_ptr.h"
#include "platform/com/persistence.h"

#include <QString>
#include <QStringList>

#include <optional>

// The exit codes of the program.
enum ShortcutExitCode : int {
    SHORTCUT_DONE = 0,
    // COM did not initialise; a section name with nothing before its "-"; registration without the
    // program's own path.
    SHORTCUT_FAILED = -1,
    SHORTCUT_REGISTER_EXTENSION_FAILED = -2,
    // Not a ".vyk" path; registration: the class key "VYK_auto_file".
    SHORTCUT_NOT_A_SHORTCUT = -3,
    // No section, and the current folder unreadable; registration: "DefaultIcon".
    SHORTCUT_NO_CURRENT_FOLDER = -4,
    // No section, also below the current folder; registration: the open command.
    SHORTCUT_NO_SECTIONS = -5,
    SHORTCUT_REGISTER_FOLDER_FAILED = -6,
    SHORTCUT_REGISTER_SHELL_FAILED = -7,
    // The section names fill the 2048-byte list (it was cut).
    SHORTCUT_TOO_MANY_SECTIONS = -10,
};

// The failures the interpreter shows; the low word of a code is the id of its text in the interpreter's
// string table (InitShortcutStrings), but for the missing file's, which has the system's text.
inline constexpr WORD IDS_SHORTCUT_NOT_VYK_FILE = 40964;
inline constexpr WORD IDS_SHORTCUT_NO_FRAME = 40993;
inline constexpr UINT IDS_SHORTCUT_PRODUCT_CAPTION = 57344; // the caption of the box
// The file named is not there (nor below the current folder).
inline constexpr HRESULT VYK_E_SHORTCUT_FILE_NOT_FOUND = MakeVykError(FACILITY_VYK_SHORTCUTS, 0x0002);
// The file is no shortcut: another extension, no sections, a section name that names nothing, too many
// sections, or none that names an object a shortcut may load.
inline constexpr HRESULT VYK_E_SHORTCUT_NOT_VYK_FILE =
    MakeVykError(FACILITY_VYK_SHORTCUTS, IDS_SHORTCUT_NOT_VYK_FILE);
// The object a section names can be neither reached nor started.
inline constexpr HRESULT VYK_E_SHORTCUT_NO_FRAME =
    MakeVykError(FACILITY_VYK_SHORTCUTS, IDS_SHORTCUT_NO_FRAME);

// Makes the interpreter's texts the module's own; idempotent.
void InitShortcutStrings();

// The ProgIDs a shortcut's sections may name.
inline const QStringList kLoaderAllowList{QStringLiteral("VYK.Frame")};

// The size of the section-name list of the profile call: the names, each with its terminating zero, must
// leave room for the list's own end; a list of kSectionListCutBytes or more was cut.
inline constexpr qsizetype kSectionListBytes = 2048;
inline constexpr qsizetype kSectionListCutBytes = kSectionListBytes - 2;
// A section name is kept to this many characters.
inline constexpr qsizetype kSectionNameChars = 1023;

// What the interpreter does to the world.
class ShortcutSystem {
public:
    virtual ~ShortcutSystem() = default;
    // Initialises COM on this thread (false: it failed); ended by uninitializeCom.
    virtual bool initializeCom() = 0;
    virtual void uninitializeCom() = 0;
    // Creates the class (in-process, handler or local server) for IPersistPropertyBag.
    virtual HRESULT createLoader(REFCLSID clsid, ComPtr<IPersistPropertyBag>& loader) = 0;
    // Creates a "VYK.FileBag" on the file with the section.
    virtual HRESULT createFileBag(const QString& file, const QString& section, ComPtr<IPropertyBag>& bag) = 0;
    // Starts a program with its arguments, not waiting; false when it did not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // Runs a program with its arguments to its end; its exit status, or -1 when it did not run.
    virtual int runProgram(const QString& program, const QStringList& arguments) = 0;
    // Writes the default value of a key (made when missing) as REG_SZ; a Win32 error code.
    virtual LONG writeDefaultValue(DWORD root, const QString& key, const QString& value);
    // The current folder; empty when it cannot be read.
    virtual QString currentFolder();
    // Tells the user why a shortcut could not be opened: `text` with the code, as the suite's boxes say it.
    virtual void showFailure(const QString& text, HRESULT code) = 0;
};

class CShortcutInterpreter {
public:
    // programPath: the interpreter's own absolute path (empty when unknown).
    CShortcutInterpreter(ShortcutSystem& system, QString programPath);

    // Runs the command line's one argument: a switch or a shortcut path.
    int Run(const QString& argument);
    int OpenShortcut(const QString& argument);
    int RegisterFileType();
    int UnregisterFileType();

    // A section name cut before its first "-" (and a blank before that "-"); nullopt when nothing is left
    // before the "-" (the run ends). "Audio" becomes "VYK.Frame".
    static std::optional<QString> LoaderName(const QString& sectionName);

private:
    // The section names of the file, or those of currentFolder + "/" + path (the path is then that one);
    // an exit code when none are found or the list would be cut.
    int ReadSectionNames(QString& path, QStringList& names);
    // False when the object could be neither made nor started.
    bool OpenSection(const QString& path, const QString& progId);
    // Shows the failure of the shortcut at `path` (its text, the path on a line of its own); `exitCode` back.
    int Fail(HRESULT code, const QString& path, int exitCode);
    HRESULT CreateFileBagRepairing(const QString& path, const QString& section, ComPtr<IPropertyBag>& bag);
    void RepairSettingsStore();
    bool StartLocalServer(REFCLSID clsid, const QString& path);

    ShortcutSystem& m_system;
    QString m_programPath;
};
