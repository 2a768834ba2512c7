#include "playback/lockedqueue.h"

namespace {
constexpr size_t kReserve = 16;
} // namespace

LockedQueue::LockedQueue()
{
    m_items.reserve(kReserve);
}
