// The property frame's window: a dialog made from template 201 whose messages go to a handler (the frame
// object). The tab control is a tab bar over a framed panel; pages are children of the window laid over it.
//
// Messages: button clicks, Enter (OK) and Escape (Cancel) are commands; the tab bar's user selection, a
// page's PressFrameButtonEvent, a site's FramePageChangedEvent and the window's close request each have their
// own call. Ctrl+Tab and Ctrl+Shift+Tab press "next page" through a filter of this window only, while it is
// on.
//
// Thread rule: the UI thread, as every widget.
#pragma once

#include "platform/ui/control_hosting.h"
#include "platform/ui/dialog_form.h"

#include <QDialog>
#include <QEvent>

class QPushButton;
class QTabBar;

class FrameWindowHandler {
public:
    virtual void onCommand(int id) = 0;
    virtual void onTabSelected(int index) = 0;
    virtual void onPageChanged() = 0;
    virtual void onPressButton(int button) = 0;
    virtual void onClose() = 0;

protected:
    ~FrameWindowHandler() = default;
};

// Sent by a page's site to the frame window when the page became dirty.
class FramePageChangedEvent : public QEvent {
public:
    FramePageChangedEvent() : QEvent(eventType()) {}
    static QEvent::Type eventType();
};

class FrameWindow final : private platform::ui::ModuleLiveObject, public QDialog {
public:
    FrameWindow(QWidget* owner, FrameWindowHandler& handler);
    ~FrameWindow() override;

    platform::ui::DialogForm& form() const { return *m_form; }
    // The tab control item and its tab bar.
    QWidget* tabControl() const;
    QTabBar* tabBar() const { return m_tabBar; }
    // The button item `id`, or null.
    QPushButton* button(int id) const;

    // Ctrl+Tab on or off.
    void setPageKeysEnabled(bool enabled);
    bool pageKeysEnabled() const { return m_pageKeys != nullptr; }

    // Appends a tab, and selects tab `index`, without telling the handler.
    void addTab(const QString& title);
    void setCurrentTab(int index);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QWidget* makeItem(const platform::ui::DialogItem& item, QWidget* parent);

    FrameWindowHandler& m_handler;
    platform::ui::DialogForm* m_form = nullptr;
    QTabBar* m_tabBar = nullptr;
    QObject* m_pageKeys = nullptr;
    bool m_settingTab = false;
};
