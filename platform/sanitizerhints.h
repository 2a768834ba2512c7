#pragma once

#include <mutex>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <sanitizer/tsan_interface.h>
#define VELMORA_TSAN_ACTIVE 1
#endif
#endif

// Tells ThreadSanitizer that a mutex is gone. A std::mutex ends without pthread_mutex_destroy,
// so a later object at the same address would inherit its lock order; owners of long-lived
// locks call this in their destructors. Does nothing in other builds.
inline void ForgetMutex([[maybe_unused]] std::mutex& mutex)
{
#ifdef VELMORA_TSAN_ACTIVE
    __tsan_mutex_destroy(&mutex, 0);
#endif
}

// Tells ThreadSanitizer that what this thread wrote before HandOver(address) is seen by a
// thread that calls TakeOver(address) after it: for hand-overs inside code it does not see,
// such as Qt's event queue (Qt is not built with it, and its locks do not go through pthread).
// Do nothing in other builds.
inline void HandOver([[maybe_unused]] const void* address)
{
#ifdef VELMORA_TSAN_ACTIVE
    __tsan_release(const_cast<void*>(address));
#endif
}

inline void TakeOver([[maybe_unused]] const void* address)
{
#ifdef VELMORA_TSAN_ACTIVE
    __tsan_acquire(const_cast<void*>(address));
#endif
}
