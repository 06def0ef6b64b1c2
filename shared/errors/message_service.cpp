/*
 * Holds one installable message service per module in an atomic slot. When the slot is empty it
 * falls back to a static default, which shows an error box, or writes to stderr when the process
 * has no widget application.
 */
#include "shared/errors/message_service.h"

#include "platform/ui/ui_services.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cstdio>

namespace {

class DefaultMessageService final : public IMessageService {
public:
    void ShowError(const QString& caption, const QString& text, QWidget* owner) override
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) {
            // No windows in this process: the message goes to the standard error stream.
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        // Becomes null if the owner is destroyed before the box shows.
        QPointer<QWidget> ownerGuard(owner);
        auto show = [&] {
            platform::ui::showMessage(text, caption, platform::ui::MessageButtons::Ok,
                                      platform::ui::MessageIcon::Error, ownerGuard.data(), true);
        };
        // A blocking queued call to the caller's own thread would deadlock, so the UI thread shows
        // the box directly. The lambda's reference captures stay valid because a caller on another
        // thread waits for the box.
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    }
};

DefaultMessageService& defaultService()
{
    static DefaultMessageService service;
    return service;
}

std::atomic<IMessageService*> g_installed{nullptr};

} // namespace

IMessageService& TheMessageService()
{
    IMessageService* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : defaultService();
}

IMessageService* SetMessageService(IMessageService* service)
{
    return g_installed.exchange(service, std::memory_order_acq_rel);
}
