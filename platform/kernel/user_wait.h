// UserWait: a wait the user sees and may end. A window makes one on its thread around an operation that may
// wait on a server (an opening); while it lives it is the thread's current one (they nest), and:
// - code inside the operation that starts such a wait says what it waits for and what ends it (Waiting); the
//   window is told the text (and an empty one when the wait is over) and shows it;
// - while such a wait is under way, the thread's waits that dispatch events (outgoing calls to another
//   thread, pumping waits) let through the user input the window's filter admits (its Stop and Escape) and
//   drop the rest, as a modal window does, but for the pointer's moves to a window, which let the application
//   follow the pointer (tool tips) while no widget sees them; otherwise an outgoing call holds input back
//   until it returns;
// - Cancel, from the window's handling of that input, ends the waits under way and those that start later;
// - whoever watches the thread (WaitWatch) is told when such a wait begins (a request served meanwhile can
//   no longer tell its caller when it will be done).
//
// Threads: made, used and destroyed on one thread (asserted); Waiting on that thread too.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QEvent;
class QObject;

namespace platform {

// Whether an event is the user's input (keys, mouse, wheel, touch, shortcuts, context menus).
bool isUserInput(const QEvent& event);

class UserWait {
public:
    // `admit`: whether an input event for `target` reaches it during a waiting call (it may Cancel first).
    using InputFilter = std::function<bool(QObject* target, QEvent* event)>;
    // `shown`: the text of what is waited for; empty when nothing is.
    using TextSink = std::function<void(const QString& text)>;

    UserWait(InputFilter admit, TextSink shown);
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

    // The calling thread's innermost UserWait, or null.
    static UserWait* current();

    // Ends the waits under way (their end actions run, once each) and marks the operation cancelled.
    void Cancel();
    bool IsCancelled() const { return m_cancelled; }
    // Whether a wait is under way (a Waiting lives).
    bool IsWaiting() const { return !m_waits.empty(); }
    bool Admits(QObject* target, QEvent* event) const;

    // Made while the thread's current UserWait has a wait under way (on the application object's thread), it
    // drops, while it lives, the user input that UserWait does not admit (a move of the pointer reaches its
    // window); otherwise it does nothing. The thread's waits that dispatch events hold one.
    class InputGate {
    public:
        InputGate();
        ~InputGate();
        InputGate(const InputGate&) = delete;
        InputGate& operator=(const InputGate&) = delete;
        bool IsActive() const { return m_filter != nullptr; }

    private:
        std::unique_ptr<QObject> m_filter;
    };

    // One wait inside the operation: shows `text` while it lives; `end` ends it when the user cancels. Made
    // after a Cancel, it runs nothing: the code checks IsCancelled. Not copied or moved.
    class Waiting {
    public:
        Waiting(UserWait* wait, const QString& text, std::function<void()> end);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;
        bool IsCancelled() const { return m_wait && m_wait->IsCancelled(); }

    private:
        UserWait* m_wait;
        std::size_t m_index = 0;
    };

    // Told, on its thread, each time a wait on a server begins there (a Waiting under any UserWait of the
    // thread) while it lives. Made and destroyed on one thread.
    class WaitWatch {
    public:
        explicit WaitWatch(std::function<void()> began);
        ~WaitWatch();
        WaitWatch(const WaitWatch&) = delete;
        WaitWatch& operator=(const WaitWatch&) = delete;

    private:
        friend class UserWait;
        const std::function<void()> m_began;
        const std::thread::id m_owner;
    };

private:
    struct Entry {
        QString text;
        std::function<void()> end;
        bool live = true;
    };
    void assertOwner() const;
    void showLatest();

    const InputFilter m_admit;
    const TextSink m_shown;
    const std::thread::id m_owner;
    UserWait* m_previous;
    std::vector<Entry> m_waits;
    bool m_cancelled = false;
};

} // namespace platform
