// UI services for tests: records every message box, file-open prompt, help call, wait cursor and
// bring-to-front, and answers boxes from a script. While a box is "open" it can run a nested event loop (as a
// modal box does), so code that is re-entered during a box is exercised; a hook runs inside that loop. The
// wait cursor is also counted as the program's (platform/ui/wait_cursor.h), and a box or prompt waits for the
// user as a modal window does, so tests see the application's override cursor as a user would.
//
// Install it for a test's lifetime with ScopedUiServices (or setUiServices). UI thread only.
#pragma once

#include "platform/ui/ui_services.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class RecordingUiServices : public platform::ui::UiServices {
public:
    struct Box {
        QString text;
        QString caption;
        platform::ui::MessageButtons buttons;
        platform::ui::MessageIcon icon;
        QPointer<QWidget> owner;
        bool hadOwner;
        bool foreground;
        bool topmost;
    };
    struct HelpCall {
        QString helpFile;
        std::uint32_t contextId;
        bool opened;
    };
    // What the help viewer does with the next pages: shows them (the default; showHelpViewers gives their
    // verdicts), cannot be started at all, or starts and then reports that it could not show the page
    // (failHelpViewers gives their verdicts).
    enum class HelpViewer { Shows, DoesNotStart, FailsLater };

    // Answers for the next boxes, in order; when none is left a box answers Ok (or Yes).
    void scriptAnswers(std::initializer_list<platform::ui::MessageAnswer> answers);
    // Runs a nested event loop while each box is open; `whileOpen` (if set) runs inside it.
    void runNestedLoopWhileOpen(bool run, std::function<void(const Box&)> whileOpen = {});

    // Answers for the next file-open prompts, in order (nothing: cancelled); when none is left a prompt is
    // cancelled.
    void scriptOpenFiles(std::initializer_list<std::optional<QString>> answers);
    const std::vector<platform::ui::OpenFileRequest>& openFilePrompts() const { return m_openPrompts; }

    const std::vector<Box>& boxes() const { return m_boxes; }
    void setHelpViewer(HelpViewer viewer) { m_helpViewer = viewer; }
    // The viewers started with HelpViewer::FailsLater report their failure now; how many did.
    int failHelpViewers();
    // The viewers started with HelpViewer::Shows report that they have the page now; how many did.
    int showHelpViewers();
    const std::vector<HelpCall>& helpCalls() const { return m_help; }
    int helpQuits() const { return m_helpQuits; }
    int waitCursorDepth() const { return m_waitDepth; }
    int waitCursorsShown() const { return m_waitShown; }
    const std::vector<QPointer<QWidget>>& broughtToFront() const { return m_front; }
    const std::vector<std::uint64_t>& foreignBroughtToFront() const { return m_foreignFront; }

    platform::ui::MessageAnswer showMessageBox(const platform::ui::MessageBoxRequest& request) override;
    std::optional<QString> promptOpenFile(const platform::ui::OpenFileRequest& request) override;
    bool openHelp(const QString& helpFile, std::uint32_t contextId,
                  std::function<void(bool shown)> verdict) override;
    void quitHelp() override { ++m_helpQuits; }
    void beginWaitCursor() override;
    void endWaitCursor() override;
    bool bringToFront(QWidget* widget) override;
    bool bringForeignWindowToFront(std::uint64_t nativeWindowId) override;

private:
    std::deque<platform::ui::MessageAnswer> m_answers;
    bool m_nestedLoop = false;
    std::function<void(const Box&)> m_whileOpen;
    std::vector<Box> m_boxes;
    std::deque<std::optional<QString>> m_openAnswers;
    std::vector<platform::ui::OpenFileRequest> m_openPrompts;
    std::vector<HelpCall> m_help;
    HelpViewer m_helpViewer = HelpViewer::Shows;
    std::vector<std::function<void(bool shown)>> m_failingViewers;
    std::vector<std::function<void(bool shown)>> m_showingViewers;
    int m_helpQuits = 0;
    int m_waitDepth = 0;
    int m_waitShown = 0;
    std::vector<QPointer<QWidget>> m_front;
    std::vector<std::uint64_t> m_foreignFront;
};

// Installs services for its lifetime and puts the former ones back.
class ScopedUiServices {
public:
    explicit ScopedUiServices(platform::ui::UiServices& services)
        : m_previous(platform::ui::setUiServices(&services))
    {
    }
    ~ScopedUiServices() { platform::ui::setUiServices(m_previous); }
    ScopedUiServices(const ScopedUiServices&) = delete;
    ScopedUiServices& operator=(const ScopedUiServices&) = delete;

private:
    platform::ui::UiServices* m_previous;
};
