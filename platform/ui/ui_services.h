// The UI services: message boxes, the file-open prompt, help, the wait cursor and bringing a window to the
// front, behind one replaceable interface in a process-wide slot. The default shows QMessageBox boxes, opens
// the suite's own help pages (help_pages.h), counts the program's wait cursor (wait_cursor.h) and activates
// and raises windows; tests install the recording fake of testing/recording_ui_services.h so that no test
// waits on a dialog.
//
// Thread rules: every call is made on the UI thread (the default asserts it). Install and remove services
// while no call is running.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace platform::ui {

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Yes, No };

struct MessageBoxRequest {
    QString text;
    QString caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
    QWidget* owner = nullptr; // none when null
    bool foreground = false;  // the box comes to the front even when the program is not active
    bool topmost = false;     // the box stays above other windows, those kept on top among them
};

// The prompt for one existing file to open.
struct OpenFileRequest {
    QString title;
    std::vector<std::pair<QString, QString>> filters; // (name, pattern such as "*.wav"), the first selected
    QString defaultSuffix;                            // added to a typed name without one ("wav")
    QString folder;                                   // where the prompt starts
    QWidget* owner = nullptr;                         // none when null
};

// Raises a window of another process (the desktop layer's backend); the UI services call it.
class ForeignWindowRaiser {
public:
    virtual ~ForeignWindowRaiser() = default;
    // True when the window came to the front.
    virtual bool raiseWindow(std::uint64_t nativeWindowId) = 0;
};

// The longest a started help viewer takes to give its verdict.
inline constexpr int kHelpVerdictMs = 10000;

class UiServices {
public:
    virtual ~UiServices() = default;

    // Shows a modal box and returns the button chosen (Ok, or Yes/No).
    virtual MessageAnswer showMessageBox(const MessageBoxRequest& request) = 0;

    // Asks for an existing file; its absolute path, or nothing when the user cancelled. The prompt never
    // changes the program's current folder.
    virtual std::optional<QString> promptOpenFile(const OpenFileRequest& request) = 0;

    // Opens the suite's help page for a help file (a folder and a name, or a name) at a context id (0: the
    // page's top). False when the help file is refused, its page is missing or no viewer can be started.
    // The viewer's own verdict comes later, once, on the UI thread and within kHelpVerdictMs: false when it
    // cannot show the page after all (no web browser), true when it has the page.
    virtual bool openHelp(const QString& helpFile, std::uint32_t contextId,
                          std::function<void(bool shown)> verdict = {}) = 0;
    // Closes help that this program opened, where it can.
    virtual void quitHelp() = 0;

    // The wait cursor, counted: shown from the first begin until the matching last end while the program
    // works, not while a modal window waits for the user (wait_cursor.h). Services that replace these count
    // in waitCursorLevels() too, so that the cursor is the program's. Use WaitCursor.
    virtual void beginWaitCursor() = 0;
    virtual void endWaitCursor() = 0;

    // Activates and raises a top-level window of this program (the window of `widget`).
    virtual bool bringToFront(QWidget* widget) = 0;
    // Brings a window of another process to the front through the desktop layer's raiser; false without one.
    virtual bool bringForeignWindowToFront(std::uint64_t nativeWindowId) = 0;
};

// The services in use: the installed ones, else the default.
UiServices& uiServices();
// Installs services (null: the default again) and gives back the ones installed before (null: the default).
UiServices* setUiServices(UiServices* services);

// The desktop layer's raiser of other processes' windows, used by the default services (null: none).
void setForeignWindowRaiser(ForeignWindowRaiser* raiser);
ForeignWindowRaiser* foreignWindowRaiser();

// Shows the wait cursor for its lifetime.
class WaitCursor {
public:
    WaitCursor() { uiServices().beginWaitCursor(); }
    ~WaitCursor() { uiServices().endWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A message box in the form most callers want.
inline MessageAnswer showMessage(const QString& text, const QString& caption, MessageButtons buttons,
                                 MessageIcon icon, QWidget* owner = nullptr, bool foreground = false)
{
    return uiServices().showMessageBox({text, caption, buttons, icon, owner, foreground});
}

} // namespace platform::ui
