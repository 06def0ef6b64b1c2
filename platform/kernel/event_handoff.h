#pragma once
// Qt is not built with ThreadSanitizer: an event posted to another thread reaches it through Qt's own lock,
// which the sanitizer does not see. The poster hands the event over before posting it and the receiver takes
// it over as it arrives, so that the hand-off (and the event's deletion after it) is known. Nothing without
// ThreadSanitizer.
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#define VYK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VYK_THREAD_SANITIZER 1
#endif
#endif

#if defined(VYK_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace platform {

inline void handOverEvent([[maybe_unused]] QEvent* event)
{
#if defined(VYK_THREAD_SANITIZER)
    __tsan_release(event);
#endif
}

inline void takeOverEvent([[maybe_unused]] QEvent* event)
{
#if defined(VYK_THREAD_SANITIZER)
    __tsan_acquire(event);
#endif
}

} // namespace platform
