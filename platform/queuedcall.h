#pragma once

#include "platform/sanitizerhints.h"

#include <QMetaObject>
#include <QObject>

#include <type_traits>
#include <utility>

namespace QueuedCallDetail {

// The call as Qt holds it until it runs. Qt builds its slot object around it on the posting
// thread and runs it on the receiving one, handing it over under its own locks; the last of its
// references, which destroys it, may be dropped on either thread. So the hand-over is declared
// once the slot object holds the call (its last move) and after the call ran, and taken before
// the call and before the destruction read it.
template <typename Call>
class HandedOverCall
{
public:
    explicit HandedOverCall(Call call) : m_call(std::move(call)) {}
    HandedOverCall(HandedOverCall&& other) noexcept(std::is_nothrow_move_constructible_v<Call>)
        : m_call(std::move(other.m_call))
    {
        HandOver(this);
    }
    HandedOverCall(const HandedOverCall&) = delete;
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    HandedOverCall& operator=(HandedOverCall&&) = delete;
    ~HandedOverCall() { TakeOver(this); }

    void operator()()
    {
        TakeOver(this);
        m_call();
        HandOver(this);
    }

private:
    Call m_call;
};

} // namespace QueuedCallDetail

// Queues `call` to run on `context`'s thread, from any thread. Dropped unrun when `context` is
// destroyed first. Every post of ours from a worker to another thread goes through here.
template <typename Call>
void PostQueuedCall(QObject* context, Call call)
{
    QMetaObject::invokeMethod(context, QueuedCallDetail::HandedOverCall<Call>(std::move(call)),
                              Qt::QueuedConnection);
}
