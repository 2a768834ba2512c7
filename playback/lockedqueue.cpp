/*
 * Reserves the queue's storage at construction and passes its mutex to ForgetMutex at destruction.
 */
#include "playback/lockedqueue.h"

#include "platform/sanitizerhints.h"

namespace {
constexpr size_t kReserve = 16;
} // namespace

LockedQueue::LockedQueue()
{
    m_items.reserve(kReserve);
}

LockedQueue::~LockedQueue()
{
    ForgetMutex(m_lock);
}
