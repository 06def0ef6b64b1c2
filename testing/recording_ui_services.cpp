/*
 * Stands in for the UI services in tests: it records each message box, open-file prompt, help
 * request, wait-cursor change and bring-to-front call, and answers from queues the test scripts.
 * Scripted answers are used in order, and once a queue is empty a default applies. Help verdicts
 * are kept until the test calls failHelpViewers or showHelpViewers. A nested event loop can mimic
 * a modal box, running a hook while the box is open.
 */
#include "testing/recording_ui_services.h"

#include "platform/ui/help_pages.h"
#include "platform/ui/wait_cursor.h"

#include <QEventLoop>
#include <QMetaObject>

using platform::ui::MessageAnswer;
using platform::ui::MessageButtons;

void RecordingUiServices::scriptAnswers(std::initializer_list<MessageAnswer> answers)
{
    m_answers.insert(m_answers.end(), answers.begin(), answers.end());
}

void RecordingUiServices::runNestedLoopWhileOpen(bool run, std::function<void(const Box&)> whileOpen)
{
    m_nestedLoop = run;
    m_whileOpen = std::move(whileOpen);
}

MessageAnswer RecordingUiServices::showMessageBox(const platform::ui::MessageBoxRequest& request)
{
    m_boxes.push_back({request.text, request.caption, request.buttons, request.icon, request.owner,
                       request.owner != nullptr, request.foreground, request.topmost});
    // The box is copied, so the hook below receives it by value.
    const Box box = m_boxes.back();
    const platform::ui::ModalPrompt prompt; // the box waits for the user
    if (m_nestedLoop) {
        // The loop runs what is queued now (as a modal box's loop would) and the hook, then the box closes.
        QEventLoop loop;
        // Queued, so the lambda runs inside loop.exec(), after the events that were already
        // queued.
        QMetaObject::invokeMethod(
            &loop,
            [this, &loop, box] {
                if (m_whileOpen) m_whileOpen(box);
                loop.quit();
            },
            Qt::QueuedConnection);
        loop.exec();
    }
    // With an empty queue, a YesNo box answers Yes and every other box answers Ok.
    MessageAnswer answer = request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    return answer;
}

void RecordingUiServices::scriptOpenFiles(std::initializer_list<std::optional<QString>> answers)
{
    m_openAnswers.insert(m_openAnswers.end(), answers.begin(), answers.end());
}

std::optional<QString> RecordingUiServices::promptOpenFile(const platform::ui::OpenFileRequest& request)
{
    m_openPrompts.push_back(request);
    const platform::ui::ModalPrompt prompt;
    std::optional<QString> answer;
    if (!m_openAnswers.empty()) {
        // Both a scripted empty answer and an empty queue return no file.
        answer.swap(m_openAnswers.front());
        m_openAnswers.pop_front();
    }
    return answer;
}

bool RecordingUiServices::openHelp(const QString& helpFile, std::uint32_t contextId,
                                   std::function<void(bool shown)> verdict)
{
    // Help opens only for a file that helpPageName knows about and when the viewer is set to
    // start.
    const bool opened =
        platform::ui::helpPageName(helpFile).has_value() && m_helpViewer != HelpViewer::DoesNotStart;
    m_help.push_back({helpFile, contextId, opened});
    // The verdict is parked in the list for the viewer mode, and the test decides it later.
    if (opened && verdict)
        (m_helpViewer == HelpViewer::FailsLater ? m_failingViewers : m_showingViewers)
            .push_back(std::move(verdict));
    return opened;
}

namespace {

int giveVerdicts(std::vector<std::function<void(bool shown)>>& viewers, bool shown)
{
    std::vector<std::function<void(bool shown)>> pending;
    // Swapping first means a verdict that opens help again lands in the fresh list, not in this
    // pass.
    pending.swap(viewers);
    for (const auto& verdict : pending)
        verdict(shown);
    return int(pending.size());
}

} // namespace

int RecordingUiServices::failHelpViewers()
{
    return giveVerdicts(m_failingViewers, false);
}

int RecordingUiServices::showHelpViewers()
{
    return giveVerdicts(m_showingViewers, true);
}

void RecordingUiServices::beginWaitCursor()
{
    // Only the outermost begin is counted: begin, begin, end, end, begin gives m_waitShown 2.
    if (m_waitDepth++ == 0) ++m_waitShown;
    platform::ui::waitCursorLevels().begin();
}

void RecordingUiServices::endWaitCursor()
{
    // The depth never goes below zero, while the end is still passed on to waitCursorLevels.
    if (m_waitDepth > 0) --m_waitDepth;
    platform::ui::waitCursorLevels().end();
}

bool RecordingUiServices::bringToFront(QWidget* widget)
{
    m_front.emplace_back(widget);
    // A null widget is recorded too, and answered false.
    return widget != nullptr;
}

bool RecordingUiServices::bringForeignWindowToFront(std::uint64_t nativeWindowId)
{
    m_foreignFront.push_back(nativeWindowId);
    return true;
}
