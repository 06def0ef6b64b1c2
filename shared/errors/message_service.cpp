#include "shared/errors/message_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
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
        QPointer<QWidget> ownerGuard(owner);
        auto show = [&] {
            QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, ownerGuard.data());
            box.show();
            box.raise();
            box.activateWindow();
            box.exec();
        };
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
