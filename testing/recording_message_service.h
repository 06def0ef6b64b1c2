// A message service that records every error box in place of showing it; install it with SetMessageService.
#pragma once

#include "shared/errors/message_service.h"

#include <QString>
#include <vector>

class QWidget;

struct RecordingMessageService : IMessageService {
    struct Box {
        QString caption, text;
        QWidget* owner;
    };
    std::vector<Box> boxes;
    void ShowError(const QString& caption, const QString& text, QWidget* owner) override
    {
        boxes.push_back({caption, text, owner});
    }
};
