// CDropButton: a push button with a menu part. Its right 15 pixels draw an arrow (icon 201, 9 x 9); a press
// there, or the Down key's first press, opens the popup menu under the button, and only the chosen command
// goes to the command handler. A press on the rest is an ordinary click.
//
// Thread rule: a widget, made and used on the UI thread (asserted where it is made).
#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <vector>

inline constexpr int IDI_DROP_ARROW = 201;
inline constexpr int IDR_SAVE_MENU = 202;
inline constexpr int ID_SAVE_AS = 32768;
inline constexpr int ID_SAVE_SHORTCUT = 32769;
// The width of the menu part, and the arrow's size in it.
inline constexpr int VYK_DROP_ARROW_PART = 15;
inline constexpr int VYK_DROP_ARROW_SIZE = 9;
// Longest menu text copied.
inline constexpr int VYK_DROP_MENU_TEXT_MAX = 260;

struct DropMenuItem {
    int id = 0;
    QString text;
};

// The items of a menu resource of the module; none for an unknown id.
std::vector<DropMenuItem> DropMenuResource(int menuId);

class CDropButton : public QPushButton {
public:
    // Shows the popup menu at a global point and answers the chosen command, 0 for none.
    using MenuTracker = std::function<int(QMenu& menu, const QPoint& at)>;

    explicit CDropButton(QWidget* parent = nullptr);
    ~CDropButton() override;

    // Builds the popup menu from a menu resource (a copy of each item); a menu without items keeps none.
    void SetMenu(int menuId);
    void SetMenu(const std::vector<DropMenuItem>& items);
    // Where the chosen menu commands go.
    void SetCommandHandler(std::function<void(int)> handler) { m_onCommand = std::move(handler); }
    // Replaces the menu's tracking (tests); the default runs the menu modally.
    void SetMenuTracker(MenuTracker tracker) { m_tracker = std::move(tracker); }

    QMenu* Menu() const { return m_menu; }
    // The x where the menu part begins (set at every paint; the right edge − 15 until the first).
    int ArrowLeft() const { return m_arrowLeft; }
    bool IsMenuOpen() const { return m_menuOpen; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OpenMenu();

    QIcon m_arrow;
    QPointer<QMenu> m_menu;
    int m_arrowLeft = 0;
    bool m_menuOpen = false;
    std::function<void(int)> m_onCommand;
    MenuTracker m_tracker;
};
