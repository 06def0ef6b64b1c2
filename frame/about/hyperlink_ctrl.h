// CHyperLink: a label that shows an address as a link, opens it with the desktop's handler when clicked
// (or with the space bar) and tells its notification target (its parent unless set) how that went with a
// HyperlinkNotifyEvent: the result of OpenURL, above 32 meaning success.
//
// With the worker option the address is opened on a pool thread and the click returns at once; the worker
// only posts its result back, and the UI thread, when the control still exists, sets visited and posts the
// notification to the target, when it still exists. Without it the address is opened on the UI thread and
// the link counts as visited only when the opening succeeded.
//
// Thread rule: the control lives on the UI thread (asserted where a link is followed).
#pragma once

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QPointer>

// Options of a link (the control's flags).
enum HyperlinkFlag : unsigned {
    HLINK_UNDERLINE = 0x01,       // the text is underlined
    HLINK_HOVER_COLOR = 0x02,     // the hover colour while the mouse is over the control
    HLINK_RESIZE_TO_TEXT = 0x04,  // the control is resized to its text
    HLINK_FOLLOW_ON_PRESS = 0x08, // followed when the left button goes down (else when it comes up)
    HLINK_FOCUS_ON_PRESS = 0x10,  // takes the focus when the left button goes down
    HLINK_DEFAULT_CURSOR = 0x20,  // no pointing-hand cursor
    HLINK_NO_FOCUS_COLOR = 0x40,  // the focus colour is never used
    HLINK_DEFAULT_FLAGS = HLINK_UNDERLINE | HLINK_RESIZE_TO_TEXT | HLINK_FOCUS_ON_PRESS,
};

// The link's colours.
inline const QColor HyperlinkColour{0, 0, 255};
inline const QColor HyperlinkVisitedColour{128, 0, 128};
inline const QColor HyperlinkFocusColour{0, 128, 128};
inline const QColor HyperlinkHoverColour{255, 0, 0};

// The colour a link's text is drawn in.
QColor HyperlinkTextColour(unsigned flags, bool hovering, bool focused, bool visited);

// The show command a link opens its address with.
inline constexpr int SW_SHOWNORMAL = 1;

// Opens an http or https address with the desktop's handler; above 32 is success, 32 or less a failure
// (other schemes are refused). Any thread.
int OpenURL(const QString& address, int showCommand);

// The notification of a followed link to its target.
class HyperlinkNotifyEvent final : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 20);
    HyperlinkNotifyEvent(int result, QObject* link) : QEvent(EventType), m_result(result), m_link(link) {}
    int result() const { return m_result; }
    QObject* link() const { return m_link; }

private:
    int m_result;
    QPointer<QObject> m_link;
};

class CHyperLink : public QLabel {
public:
    explicit CHyperLink(bool openOnWorker, QWidget* parent = nullptr);

    // Makes the label a link, as attaching to a static control did: an empty address takes the text, an
    // empty text the address; the font (underlined by the flags), the size, the cursor and the tooltip.
    void Subclass();

    void SetURL(const QString& address);
    QString URL() const { return m_address; }
    void SetLinkText(const QString& text);
    void SetVisited(bool visited);
    bool Visited() const { return m_visited; }
    void SetFlags(unsigned flags) { m_flags = flags; }
    unsigned Flags() const { return m_flags; }
    // Where notifications go; null: the parent widget.
    void SetNotifyTarget(QObject* target) { m_target = target; }

    bool Hovering() const { return m_hovering; }
    bool Focused() const { return m_focused; }
    QColor TextColour() const { return HyperlinkTextColour(m_flags, m_hovering, m_focused, m_visited); }

    // Resizes the control to its text (HLINK_RESIZE_TO_TEXT): the vertical centre stays with
    // Qt::AlignVCenter, else the top; the horizontal centre with Qt::AlignHCenter, the right edge with
    // Qt::AlignRight, else the left edge.
    void ResizeToText();
    // Opens the address and notifies the target.
    void FollowLink();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetHovering(bool hovering);
    void Refresh();
    void Notify(int result, bool post);
    void OnWorkerOpened(int result);
    QObject* Target() const;

    QString m_address;
    unsigned m_flags = HLINK_DEFAULT_FLAGS;
    bool m_openOnWorker;
    bool m_focused = false;
    bool m_hovering = false;
    bool m_visited = false;
    QPointer<QObject> m_target;
};
