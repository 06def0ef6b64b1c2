// The message service: how the suite shows a message box. The default shows the box through the UI services
// (platform/ui/ui_services.h) with the error icon on the UI thread (a call from another thread waits for the
// box there); tests install a recording service so that no test ever waits on a dialog.
//
// Each module has its own service slot. Install and remove a service while no box is being shown.
#pragma once

#include <QString>

class QWidget;

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // Shows `text` under `caption` with the error icon and an OK button, in the foreground, owned by `owner`
    // (none when null); returns when the box is closed.
    virtual void ShowError(const QString& caption, const QString& text, QWidget* owner) = 0;
};

// The service in use: the installed one, else the default.
IMessageService& TheMessageService() __attribute__((visibility("hidden")));
// Installs a service (null: the default again) and gives back the one installed before (null: the default).
IMessageService* SetMessageService(IMessageService* service) __attribute__((visibility("hidden")));
