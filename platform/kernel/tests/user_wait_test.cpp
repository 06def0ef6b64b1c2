// UserWait: what the window is told, what Cancel ends, and which input a dispatching wait lets through.
#include "platform/kernel/user_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <vector>

namespace {

using platform::UserWait;

// Counts the events of a type that reach it.
class Target : public QObject {
public:
    int reached = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::Timer) ++reached;
        return true;
    }
};

TEST(UserWaitTest, TheWindowIsToldTheLatestWaitAndCancelEndsEachOnce)
{
    std::vector<QString> shown;
    UserWait wait(nullptr, [&](const QString& text) { shown.push_back(text); });
    EXPECT_EQ(UserWait::current(), &wait);
    int outerEnded = 0, innerEnded = 0;
    {
        const UserWait::Waiting outer(&wait, QStringLiteral("server a"), [&] { ++outerEnded; });
        {
            const UserWait::Waiting inner(&wait, QStringLiteral("server b"), [&] { ++innerEnded; });
            wait.Cancel();
            wait.Cancel();
            EXPECT_TRUE(inner.IsCancelled());
        }
        // Begun after the cancel: nothing of it runs, and its code sees the cancel.
        int lateEnded = 0;
        const UserWait::Waiting late(&wait, QStringLiteral("server c"), [&] { ++lateEnded; });
        EXPECT_TRUE(late.IsCancelled());
        EXPECT_EQ(lateEnded, 0);
    }
    EXPECT_EQ(outerEnded, 1);
    EXPECT_EQ(innerEnded, 1);
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("server a"), QStringLiteral("server b"),
                                           QStringLiteral("server a"), QStringLiteral("server c"),
                                           QStringLiteral("server a"), QString()}));
    EXPECT_FALSE(wait.IsWaiting());
}

// Input is dropped only while a wait is under way, and then only what the filter refuses; other events pass.
TEST(UserWaitTest, TheGateDropsRefusedInputOnlyWhileAWaitIsUnderWay)
{
    Target admitted, refused;
    UserWait wait([&](QObject* target, QEvent*) { return target == &admitted; }, nullptr);
    const auto send = [](Target& target, QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(&target, &event);
    };
    {
        const UserWait::InputGate idle;
        EXPECT_FALSE(idle.IsActive());
        send(refused, QEvent::KeyPress);
        EXPECT_EQ(refused.reached, 1);
    }
    const UserWait::Waiting waiting(&wait, QStringLiteral("server"), nullptr);
    {
        const UserWait::InputGate gate;
        ASSERT_TRUE(gate.IsActive());
        send(refused, QEvent::KeyPress);
        send(admitted, QEvent::KeyPress);
        send(refused, QEvent::Timer);
        EXPECT_EQ(refused.reached, 2); // the timer only
        EXPECT_EQ(admitted.reached, 1);
    }
    send(refused, QEvent::KeyPress);
    EXPECT_EQ(refused.reached, 3);
}

} // namespace

// A request served by a window learns that it has come to wait on a server, under whichever user wait, and
// nothing of waits that have no window or began before it watched.
TEST(UserWaitTest, AWatchIsToldEachWaitOnAServerThatBeginsWhileItLives)
{
    UserWait outer(nullptr, nullptr);
    const UserWait::Waiting before(&outer, QStringLiteral("before"), nullptr);
    int began = 0;
    {
        const UserWait::WaitWatch watch([&] { ++began; });
        {
            const UserWait::Waiting first(&outer, QStringLiteral("a"), nullptr);
        }
        UserWait inner(nullptr, nullptr);
        {
            const UserWait::Waiting second(&inner, QStringLiteral("b"), nullptr);
        }
        {
            const UserWait::Waiting none(nullptr, QStringLiteral("no window"), nullptr);
        }
        EXPECT_EQ(began, 2);
    }
    {
        const UserWait::Waiting after(&outer, QStringLiteral("after"), nullptr);
    }
    EXPECT_EQ(began, 2);
}
