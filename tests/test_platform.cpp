/*
 * Exercises three platform helpers: window timers, string commands posted to a QObject, and the
 * profile with its recent-file list. Timer tests mostly step a manual clock and compare recorded
 * ticks; one uses real timers. Posted commands run only once the event loop turns, so those tests
 * act between posting and waiting. The profile test writes, closes and reopens one ini file.
 */
#include "platform/profile.h"
#include "platform/stringcommandpost.h"
#include "platform/windowtimers.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThread>

#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// One tick: the clock's time in ms and the timer id. The defaulted comparison lets whole vectors
// be checked, order included.
struct Fired
{
    qint64 at;
    int id;
    bool operator==(const Fired&) const = default;
};

TEST(WindowTimers, ManualClockScenarios)
{
    // Each step: set/kill at a moment, then the ticks expected up to the next step.
    CManualClock clock;
    std::vector<Fired> fired;
    // The handler reads the clock during Advance, so the expected stamps require the clock to
    // stand at each tick's due time, not at the end of the step: 300, 600 and 900 within
    // Advance(999).
    CWindowTimers timers([&](int id) { fired.push_back({clock.Now(), id}); }, nullptr, &clock);

    timers.SetTimer(100, 1000);
    timers.SetTimer(200, 300);
    clock.Advance(999);
    EXPECT_EQ(fired, (std::vector<Fired>{{300, 200}, {600, 200}, {900, 200}}));
    fired.clear();

    // Setting a running id restarts it: the next tick is a full new interval away.
    timers.SetTimer(100, 500);
    // The clock goes from 999 to 1599. Timer 100, restarted at 999, is due at 1499, between the
    // ticks of timer 200 at 1200 and 1500, which keeps its old rhythm.
    clock.Advance(600);
    EXPECT_EQ(fired, (std::vector<Fired>{{1200, 200}, {1499, 100}, {1500, 200}}));
    fired.clear();

    EXPECT_TRUE(timers.KillTimer(200));
    EXPECT_FALSE(timers.KillTimer(200));
    EXPECT_FALSE(timers.IsRunning(200));
    EXPECT_EQ(timers.Interval(100), 500);
    clock.Advance(1000);
    EXPECT_EQ(fired, (std::vector<Fired>{{1999, 100}, {2499, 100}}));
}

TEST(WindowTimers, HandlerMayChainTheNextStep)
{
    // A one-shot step sequence as the windows use it: each step kills itself and sets the next.
    CManualClock clock;
    std::vector<Fired> fired;
    CWindowTimers* self = nullptr;
    // The handler reaches the timers through self, which is set only after construction, so no
    // tick may come before that.
    CWindowTimers timers(
        [&](int id) {
            fired.push_back({clock.Now(), id});
            self->KillTimer(id);
            if (id < 3)
                self->SetTimer(id + 1, 100 * (id + 1));
        },
        nullptr, &clock);
    self = &timers;
    timers.SetTimer(1, 100);
    // One Advance must also run timers set by the handler, counted from the tick that set them:
    // 100, then 100 + 200 = 300, then 300 + 300 = 600.
    clock.Advance(10000);
    EXPECT_EQ(fired, (std::vector<Fired>{{100, 1}, {300, 2}, {600, 3}}));
    EXPECT_FALSE(timers.IsRunning(3));
}

TEST(WindowTimers, RealTimersCallBackOnTheOwningThread)
{
    QThread* uiThread = QThread::currentThread();
    int ticks = 0;
    int laterTicks = 0;
    bool wrongThread = false;
    CWindowTimers timers([&](int id) {
        EXPECT_TRUE(id == 7 || id == 8) << id;
        wrongThread |= QThread::currentThread() != uiThread;
        ++(id == 7 ? ticks : laterTicks);
    });
    timers.SetTimer(7, 10);
    EXPECT_TRUE(timers.IsRunning(7));
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    EXPECT_FALSE(wrongThread);
    timers.KillTimer(7);
    const int after = ticks;
    // A timer of the same period set after the kill ticks twice: the killed one, due first,
    // would have ticked by then.
    timers.SetTimer(8, 10);
    ASSERT_TRUE(WaitUntil([&] { return laterTicks >= 2; }));
    EXPECT_EQ(ticks, after);
}

// Records each call and the thread it ran on. The lists have no lock, so Run must execute on the
// thread that reads them.
class Receiver : public QObject
{
public:
    void Run(const QString& command, const QString& argument)
    {
        commands.append(command);
        arguments.append(argument);
        threads.append(QThread::currentThread());
    }
    QStringList commands;
    QStringList arguments;
    QList<QThread*> threads;
};

TEST(StringCommandPost, ReceiverGetsTheTextsAsPosted)
{
    Receiver receiver;
    QString command = u"PelkSoftPlayerPause:"_s;
    QString argument = u"参数"_s;
    PostStringCommandTo(&receiver, &Receiver::Run, command, argument);
    // The sender reuses its buffers before the receiver runs.
    command[0] = u'X';
    // Changing a QString detaches it from its copies, so a queued copy keeps the posted text,
    // while a queued reference would show these edits.
    command.append(u"tail"_s);
    argument.data()[0] = u'改';
    EXPECT_TRUE(receiver.commands.isEmpty()) << "the call must be queued, not direct";
    ASSERT_TRUE(WaitUntil([&] { return !receiver.commands.isEmpty(); }));
    EXPECT_EQ(receiver.commands.first(), u"PelkSoftPlayerPause:"_s);
    EXPECT_EQ(receiver.arguments.first(), u"参数"_s);
}

TEST(StringCommandPost, PostsFromAWorkerRunOnTheReceiversThread)
{
    Receiver receiver;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            PostStringCommandTo(&receiver, &Receiver::Run, u"cmd%1:"_s.arg(i), QString());
    });
    // This thread handles no events while it waits in join, so all 50 calls are still queued
    // afterwards and then run in posting order.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return receiver.commands.size() == 50; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(receiver.commands[i], u"cmd%1:"_s.arg(i));
    for (QThread* t : receiver.threads)
        EXPECT_EQ(t, QThread::currentThread());
}

TEST(StringCommandPost, DestroyedReceiverDropsTheCall)
{
    auto* receiver = new Receiver;
    PostStringCommandTo(receiver, &Receiver::Run, u"a:"_s, QString());
    // The call is still pending here, because no event loop has run since the post.
    delete receiver;
    QCoreApplication::processEvents(); // must not touch the deleted receiver
    SUCCEED();
}

TEST(Profile, ValuesAndRecentFilesSurviveAReopen)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"AppData/UserData/Profile.ini"_s);
    const QString key = u"应用程序向导生成的本地应用程序"_s;
    {
        CProfile profile(ini, key);
        EXPECT_EQ(profile.GetProfileInt(u"Settings"_s, u"ApplicationLook"_s, 216), 216);
        profile.WriteProfileInt(u"Settings"_s, u"ApplicationLook"_s, 210);
        CRecentFileList recent(4);
        // After four adds the list is d, c, b, a. Adding e drops a, the oldest; adding c again
        // moves it to the front without a duplicate, giving c, e, d, b.
        for (const char* f : {"/a.Velmora", "/b.Velmora", "/c.Velmora", "/d.Velmora",
                              "/e.Velmora", "/c.Velmora"})
            recent.Add(QString::fromUtf8(f));
        EXPECT_EQ(recent.Files(), (QStringList{u"/c.Velmora"_s, u"/e.Velmora"_s,
                                               u"/d.Velmora"_s, u"/b.Velmora"_s}));
        recent.WriteList(profile);
        profile.Flush();
    }
    CProfile profile(ini, key);
    // The default is again 216, so 210 can only come from the stored value.
    EXPECT_EQ(profile.GetProfileInt(u"Settings"_s, u"ApplicationLook"_s, 216), 210);
    CRecentFileList recent(4);
    recent.ReadList(profile);
    EXPECT_EQ(recent.Files().size(), 4);
    EXPECT_EQ(recent.Files().first(), u"/c.Velmora"_s);
}

} // namespace
