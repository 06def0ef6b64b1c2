// CSearchingDlg: the modeless "Searching for Audio" window (template 202) the audio manager shows while it
// searches the search paths: a status text and a Cancel button that sets a flag and leaves the window open.
// The owner destroys it.
//
// While the search runs, pumpEvents() runs the thread's pending events with user input to every other
// window held back, so that only this window's Cancel reacts; input held back is dropped.
//
// Thread rule: made, used and destroyed on the UI thread.
#pragma once

#include "platform/ui/dialog_template.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QWidget;

namespace platform::ui {
class DialogForm;
}

namespace dialogs {

inline constexpr int IDD_SEARCHING = 202;
inline constexpr int IDC_SEARCHING_STATUS = 204;
inline constexpr int IDS_SEARCHING = 108; // "Searching %s ..."

// Template 202, "Searching for Audio".
platform::ui::DialogTemplate searchingTemplate();

class CSearchingDlg : public QObject {
    Q_OBJECT
public:
    CSearchingDlg();
    ~CSearchingDlg() override;

    // Makes the window (hidden) over `parent`, with the status text stored so far; clears the cancelled flag.
    void Create(QWidget* parent);
    // Centres the window on its parent (or the screen), shows it and brings it to the front.
    void Show();
    // Sets the status text and repaints at once when the window exists; else stores it.
    void SetText(const QString& text);
    bool IsCancelled() const { return m_cancelled; }
    // Runs the thread's pending events, user input reaching only this window.
    void PumpEvents();
    void Destroy();

    // The window, or null.
    QWidget* window() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<platform::ui::DialogForm> m_window;
    QString m_text;
    bool m_cancelled = false;
};

} // namespace dialogs
