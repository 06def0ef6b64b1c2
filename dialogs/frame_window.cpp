/*
 * Turns the frame dialog's Qt events into calls on a FrameWindowHandler. The form is built from
 * PropertyFrameTemplate, with makeItem supplying the tab control. The command buttons, Enter,
 * Escape and reject become onCommand; the close box becomes onClose; the two custom events become
 * onPressButton and onPageChanged. The window does not close itself: closeEvent and reject hand
 * the decision to the handler. m_settingTab hides the bar's own changes from onTabSelected, so
 * only a user's selection reaches the handler.
 */
#include "dialogs/frame_window.h"

#include "dialogs/dialog_templates.h"
#include "interfaces/vyk_dialogs.h"
#include "platform/ui/page_events.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>

namespace {

// The tab control: a tab bar along the top of a framed panel.
class FrameTabControl final : public QWidget {
public:
    explicit FrameTabControl(QWidget* parent)
        : QWidget(parent), m_panel(new QFrame(this)), m_bar(new QTabBar(this))
    {
        m_panel->setFrameShape(QFrame::StyledPanel);
        m_bar->setDrawBase(false);
        m_bar->setExpanding(false);
    }
    QTabBar* bar() const { return m_bar; }

    void relayout()
    {
        // With no tabs the bar has zero height and the panel fills the control. Otherwise the
        // panel starts one pixel above the bar's bottom, so the bar overlaps the panel's top
        // border: with a 24-pixel bar, the panel sits at y=23 and is height()-23 tall.
        const int barHeight = m_bar->count() ? m_bar->sizeHint().height() : 0;
        m_bar->setGeometry(0, 0, width(), barHeight);
        m_panel->setGeometry(0, barHeight ? barHeight - 1 : 0, width(),
                             height() - (barHeight ? barHeight - 1 : 0));
    }

protected:
    // Laid out again on each resize; addTab calls relayout itself, because a new tab can change
    // the bar's height without any resize.
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    QFrame* m_panel;
    QTabBar* m_bar;
};

// Ctrl+Tab and Ctrl+Shift+Tab in one frame window: "next page" on the key going down; the key is swallowed
// going down, repeating and going up.
class PageKeyFilter final : public QObject {
public:
    PageKeyFilter(QWidget* frame, FrameWindowHandler& handler)
        : QObject(frame), m_frame(frame), m_handler(handler)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Backtab is what Shift+Tab arrives as; keys without Ctrl pass on.
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            !(key->modifiers() & Qt::ControlModifier))
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Installed on the whole application, the filter sees every object's keys; anything
        // outside this frame window passes through.
        if (!widget || widget->window() != m_frame) return false;
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            m_handler.onPressButton(VYK_FRAME_BUTTON_NEXT);
        // Returning true keeps the key from reaching the focused widget, on press, repeat and
        // release alike.
        return true;
    }

private:
    QWidget* m_frame;
    FrameWindowHandler& m_handler;
};

} // namespace

QEvent::Type FramePageChangedEvent::eventType()
{
    // Registered once, so every FramePageChangedEvent shares one type.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

FrameWindow::FrameWindow(QWidget* owner, FrameWindowHandler& handler) : QDialog(owner), m_handler(handler)
{
    // The callback is asked for each template item and makes only the tab control, which also sets
    // m_tabBar.
    m_form = new platform::ui::DialogForm(
        PropertyFrameTemplate(), this,
        [this](const platform::ui::DialogItem& item, QWidget* parent) { return makeItem(item, parent); });
    m_form->move(0, 0);
    resize(m_form->size());
    setWindowTitle(PropertyFrameTemplate().caption);
    setSizeGripEnabled(false);
    for (const int id : {IDC_FRAME_OK, IDC_FRAME_CANCEL, IDC_FRAME_APPLY, IDC_FRAME_HELP}) {
        // An id the template lacks is skipped.
        if (QPushButton* item = button(id))
            QObject::connect(item, &QPushButton::clicked, this, [this, id] { m_handler.onCommand(id); });
    }
}

FrameWindow::~FrameWindow()
{
    // Takes the application-wide filter out before the window goes.
    setPageKeysEnabled(false);
}

QWidget* FrameWindow::makeItem(const platform::ui::DialogItem& item, QWidget* parent)
{
    if (item.className != QLatin1String(FrameTabControlClass)) return nullptr;
    auto* tabs = new FrameTabControl(parent);
    m_tabBar = tabs->bar();
    QObject::connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // Changes made by addTab or setCurrentTab are filtered out here.
        if (!m_settingTab) m_handler.onTabSelected(index);
    });
    return tabs;
}

QWidget* FrameWindow::tabControl() const
{
    return m_form->item(IDC_FRAME_TABS);
}

QPushButton* FrameWindow::button(int id) const
{
    return m_form->itemAs<QPushButton>(id);
}

void FrameWindow::setPageKeysEnabled(bool enabled)
{
    // Turning it on or off twice is a no-op, so only one filter is ever installed.
    if (enabled == pageKeysEnabled()) return;
    if (enabled) {
        // Parented to this window and installed on the application.
        m_pageKeys = new PageKeyFilter(this, m_handler);
        qApp->installEventFilter(m_pageKeys);
    } else {
        qApp->removeEventFilter(m_pageKeys);
        delete m_pageKeys;
        m_pageKeys = nullptr;
    }
}

void FrameWindow::addTab(const QString& title)
{
    // Adding the first tab makes it current and emits currentChanged; the flag keeps that from
    // reaching the handler.
    m_settingTab = true;
    m_tabBar->addTab(title);
    m_settingTab = false;
    // Assumes the IDC_FRAME_TABS item is the FrameTabControl that makeItem built.
    static_cast<FrameTabControl*>(tabControl())->relayout();
}

void FrameWindow::setCurrentTab(int index)
{
    m_settingTab = true;
    m_tabBar->setCurrentIndex(index);
    m_settingTab = false;
}

bool FrameWindow::event(QEvent* event)
{
    if (event->type() == platform::ui::PressFrameButtonEvent::eventType()) {
        event->accept();
        m_handler.onPressButton(int(static_cast<platform::ui::PressFrameButtonEvent*>(event)->button()));
        return true;
    }
    if (event->type() == FramePageChangedEvent::eventType()) {
        m_handler.onPageChanged();
        return true;
    }
    return QDialog::event(event);
}

void FrameWindow::keyPressEvent(QKeyEvent* event)
{
    // "Plain" allows only the keypad modifier, so the keypad Enter key counts as OK.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        m_handler.onCommand(IDC_FRAME_OK);
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        m_handler.onCommand(IDC_FRAME_CANCEL);
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrameWindow::closeEvent(QCloseEvent* event)
{
    // Ignored so the window stays open; the handler decides whether to close it.
    event->ignore();
    m_handler.onClose();
}

void FrameWindow::reject()
{
    // Every reject goes through the Cancel command instead of closing the dialog.
    m_handler.onCommand(IDC_FRAME_CANCEL);
}
