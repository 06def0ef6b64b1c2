/*
 * Implements the default UI services on Qt widgets, along with the process-wide slots that choose
 * which services and which foreign-window raiser are in use. uiServices() returns the installed
 * object when one is set, otherwise a function-local static DefaultUiServices, so it never hands
 * back null. Each default member that touches widgets first asserts the UI thread. The wait-cursor
 * members forward to the shared waitCursorLevels() counter. Help opens through the shell's
 * document opener, which receives the caller's verdict callback. Both slots are atomics, read with
 * acquire and written with release or exchange.
 */
#include "platform/ui/ui_services.h"

#include "platform/shell/url_opener.h"
#include "platform/ui/help_pages.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>

namespace platform::ui {

// Ties the help timeout promised in the header to the shell's watch interval, so changing either
// constant alone stops the build here.
static_assert(kHelpVerdictMs == shell::kHandlerWatchMs, "the viewer's verdict is the handler's");

namespace {

void assertUiThread()
{
    // The check passes while no QCoreApplication exists, so calls made before the application is
    // built do not trip it.
    Q_ASSERT_X(!QCoreApplication::instance() ||
                   QThread::currentThread() == QCoreApplication::instance()->thread(),
               "UiServices", "called off the UI thread");
}

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enumerators, such as one produced by a cast; such a
    // value shows no icon.
    return QMessageBox::NoIcon;
}

// A box is at least as wide as its caption needs beside the title bar's icon and buttons: a short text made a
// box so narrow that the window manager cut its caption ("VY... elm").
void widenToCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Leaves the box alone when its layout is not a grid or it has no title, since there is then
    // no caption width to reserve.
    if (!grid || box.windowTitle().isEmpty()) return;
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    // Example: a bold title 100 pixels wide at a line height of 15 reserves 100 + 10 * 15 = 250
    // pixels.
    const int width =
        title.horizontalAdvance(box.windowTitle()) + 10 * title.height(); // icon, buttons, margins
    // A zero-height spacer in a new bottom row spanning every column raises the grid's minimum
    // width without adding visible space.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class DefaultUiServices final : public UiServices {
public:
    MessageAnswer showMessageBox(const MessageBoxRequest& request) override
    {
        assertUiThread();
        const bool yesNo = request.buttons == MessageButtons::YesNo;
        QPointer<QWidget> owner(request.owner);
        QMessageBox box(boxIcon(request.icon), request.caption, request.text,
                        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner.data());
        widenToCaption(box);
        if (request.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Showing, raising and activating before exec brings the box forward even when the program
        // is not active; exec then runs the already shown box modally.
        if (request.foreground) {
            box.show();
            box.raise();
            box.activateWindow();
        }
        const int chosen = box.exec();
        // With Ok alone, any way of closing gives Ok; with Yes/No, anything but Yes, closing the
        // box included, counts as No.
        if (!yesNo) return MessageAnswer::Ok;
        return chosen == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }

    std::optional<QString> promptOpenFile(const OpenFileRequest& request) override
    {
        assertUiThread();
        // The prompt opens its own wait-cursor level for the dialog's lifetime, so a caller's wait
        // shows the normal pointer while the user picks a file.
        const ModalPrompt prompt; // a native dialog is no modal window of ours
        QPointer<QWidget> owner(request.owner);
        QFileDialog dialog(owner.data(), request.title, request.folder);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix(request.defaultSuffix);
        QStringList filters;
        // Each pair becomes "name (pattern)"; for example ("Wave", "*.wav") gives "Wave (*.wav)".
        for (const auto& [name, pattern] : request.filters)
            filters.append(QStringLiteral("%1 (%2)").arg(name, pattern));
        dialog.setNameFilters(filters);
        // A cancelled dialog and an accepted one with no selection both give nullopt; otherwise
        // the first selected path is returned.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front();
    }

    bool openHelp(const QString& helpFile, std::uint32_t contextId,
                  std::function<void(bool shown)> verdict) override
    {
        assertUiThread();
        const auto url = helpPageUrl(helpFile, contextId);
        // A help file with no page URL fails at once, and nothing is started.
        if (!url) return false;
        // Success means the shell's result is above SHELL_OPEN_FAILURE_MAX; the verdict callback
        // goes with the request and reports later.
        return shell::openDocument(url->toString(QUrl::FullyEncoded), std::move(verdict)) >
               shell::SHELL_OPEN_FAILURE_MAX;
    }

    // The pages open in the user's browser, which is not ours to close.
    void quitHelp() override {}

    void beginWaitCursor() override
    {
        assertUiThread();
        waitCursorLevels().begin();
    }
    void endWaitCursor() override
    {
        assertUiThread();
        waitCursorLevels().end();
    }

    bool bringToFront(QWidget* widget) override
    {
        assertUiThread();
        if (!widget) return false;
        QWidget* window = widget->window();
        // Works on the widget's top-level window; a minimized window is restored before it is
        // raised and activated.
        if (window->isMinimized()) window->showNormal();
        window->raise();
        window->activateWindow();
        return true;
    }

    bool bringForeignWindowToFront(std::uint64_t nativeWindowId) override
    {
        // Reads the raiser slot atomically; with no raiser installed the answer is false.
        ForeignWindowRaiser* raiser = foreignWindowRaiser();
        return raiser && raiser->raiseWindow(nativeWindowId);
    }
};

DefaultUiServices& defaultServices()
{
    // Built on first use and shared by every caller while no services are installed.
    static DefaultUiServices services;
    return services;
}

// Null in either slot means the default: the built-in services, or no foreign-window raiser.
std::atomic<UiServices*> g_installedServices{nullptr};
std::atomic<ForeignWindowRaiser*> g_raiser{nullptr};

} // namespace

UiServices& uiServices()
{
    UiServices* installed = g_installedServices.load(std::memory_order_acquire);
    return installed ? *installed : defaultServices();
}

UiServices* setUiServices(UiServices* services)
{
    // Gives back the previous pointer so a caller, such as a test, can put it back afterwards.
    return g_installedServices.exchange(services, std::memory_order_acq_rel);
}

void setForeignWindowRaiser(ForeignWindowRaiser* raiser)
{
    g_raiser.store(raiser, std::memory_order_release);
}

ForeignWindowRaiser* foreignWindowRaiser()
{
    return g_raiser.load(std::memory_order_acquire);
}

} // namespace platform::ui
