// The program's wait cursor: it shows while the program works and not while it waits for the user.
//
// Waits are counted in levels. The program's own level is the first; every modal window that shows (a box, a
// dialog run with exec, seen by an application event filter) and every ModalPrompt opens the next, and its
// going closes it. The cursor shows while the innermost level counts a wait: a dialog run inside a wait's
// scope shows the normal pointer until it goes and the wait shows again, and a wait begun while the dialog
// is shown (its page working) shows over it. A wait still counted when its level closes goes on in the level
// below; an end counts down the innermost level that counts a wait.
//
// The cursor is the application's override cursor. The UI services' wait cursor (ui_services.h) counts
// here, also when tests replace the services.
//
// Thread rules: UI thread only (asserted).
#pragma once

#include <vector>

namespace platform::ui {

class WaitCursorLevels {
public:
    void begin();
    void end();
    // A level of its own for `owner` (a modal window or a prompt), until leaveModal with the same owner.
    void enterModal(const void* owner);
    void leaveModal(const void* owner);

    // The waits begun and not ended, over every level.
    int depth() const;
    // Whether the wait cursor shows.
    bool shown() const;

private:
    struct Level {
        const void* owner; // null: the program's own level
        int waits;
    };
    // Sets or takes away the override cursor when shown() changed.
    void apply();

    std::vector<Level> m_levels{{nullptr, 0}};
    bool m_applied = false; // the override cursor is set
};

// The program's levels; the first call starts watching for modal windows.
WaitCursorLevels& waitCursorLevels();

// A prompt that waits for the user in a window Qt may not know as a modal one (a native dialog, a test's
// box): a level of its own while it lives.
class ModalPrompt {
public:
    ModalPrompt() { waitCursorLevels().enterModal(this); }
    ~ModalPrompt() { waitCursorLevels().leaveModal(this); }
    ModalPrompt(const ModalPrompt&) = delete;
    ModalPrompt& operator=(const ModalPrompt&) = delete;
};

} // namespace platform::ui
