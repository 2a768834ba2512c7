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
