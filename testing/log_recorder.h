// The Qt log lines (qDebug, qWarning and the rest) of every thread while a recorder lives, each passed on to
// the handler before it as well. What was recorded stays readable after the recorder ends, until the next
// one begins. One recorder at a time. Header only: link Qt6::Core.
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>
#include <vector>

class LogRecorder {
public:
    LogRecorder()
    {
        {
            QMutexLocker lock(&s_mutex);
            s_lines.clear();
        }
        s_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder() { qInstallMessageHandler(s_previous); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    // Every line, in the order logged.
    static QStringList lines()
    {
        return recorded([](QtMsgType) { return true; });
    }
    // The lines of qWarning and worse.
    static QStringList warnings()
    {
        return recorded([](QtMsgType type) { return type != QtDebugMsg && type != QtInfoMsg; });
    }

private:
    template <class Keep> static QStringList recorded(const Keep& keep)
    {
        QMutexLocker lock(&s_mutex);
        QStringList kept;
        for (const auto& [type, text] : s_lines) {
            if (keep(type)) kept.append(text);
        }
        return kept;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_lines.emplace_back(type, text);
        }
        if (s_previous) s_previous(type, context, text);
    }

    static inline QMutex s_mutex;
    static inline std::vector<std::pair<QtMsgType, QString>> s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
