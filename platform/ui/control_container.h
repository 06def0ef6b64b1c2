// A widget that hosts one control made by ProgID: it is the control's site, gives it its window inside
// itself at the extent the control takes, offers keys to the control's accelerators before the rest of its
// window sees them, passes hot keys on, and turns the site's notifications into signals.
//
// Thread rule: GUI thread only, which must be a single-threaded apartment (createControl checks).
// (This header keeps the component model's headers out: moc does not parse them.)
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

struct IVykControl;
using HRESULT = std::int32_t;

namespace platform::ui {

class ContainerSite;

class ControlContainer : public QWidget {
    Q_OBJECT
public:
    explicit ControlContainer(QWidget* parent = nullptr);
    ~ControlContainer() override;

    // Creates the control of `progId`, makes this its site and has it create its window here at its extent.
    // Fails with the creation's failure, E_NOINTERFACE when the class is not a control, RPC_E_WRONG_THREAD
    // off the GUI thread's STA. A control shown before is destroyed first.
    HRESULT createControl(const QString& progId);
    // Destroys the control's window and lets the control go.
    void destroyControl();

    IVykControl* control() const { return m_control; }
    QWidget* controlWindow() const { return m_window.data(); }
    // The extent the control took (pixels).
    QSize controlExtent() const { return m_extent; }
    // Proposes an extent; the control answers with the one it takes, which the window gets.
    QSize proposeExtent(const QSize& extent);

    // The ambient DisplayName the control reads.
    void setDisplayName(const QString& name) { m_displayName = name; }
    QString displayName() const { return m_displayName; }

    // Offers a key to the shown control's accelerators; true when the control handled it.
    bool offerKey(QKeyEvent* key);
    // Passes a hot key to the control; true when the control handled it.
    bool sendHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key);

    QSize sizeHint() const override;

signals:
    void viewChanged();
    void modified();
    void focusTaken();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ContainerSite;
    void onViewChanged();
    bool isKeyForThisWindow(QObject* receiver) const;

    IVykControl* m_control = nullptr; // a reference held while a control is shown
    ContainerSite* m_site = nullptr;  // holds a reference while a control is shown
    QPointer<QWidget> m_window;
    QSize m_extent;
    QString m_displayName;
    int m_swallowKeyPress = 0; // a key the control took at its shortcut override
};

} // namespace platform::ui
