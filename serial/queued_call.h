#pragma once
// Posts a function to the thread of a QObject without waiting for it.
//
// Qt's event queue orders the hand-over of the function's captures from the worker to the
// object's thread, but it is not built for ThreadSanitizer, which therefore cannot see that
// order. Under the thread checker a mutex that both sides take makes it visible; it is held
// only while the event is posted. Elsewhere it would only cost a futex round trip per
// delivery: the receiver, woken by the post, often finds the poster still holding it.
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define KTZRPN_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KTZRPN_THREAD_CHECKER 1
#endif
#endif

namespace serial_detail {
#ifdef KTZRPN_THREAD_CHECKER
inline std::mutex &handOverMutex()
{
    static std::mutex m;
    return m;
}
#endif
}  // namespace serial_detail

template<class F>
bool postQueued(QObject *context, F &&fn)
{
#ifdef KTZRPN_THREAD_CHECKER
    std::lock_guard<std::mutex> posting(serial_detail::handOverMutex());
    return QMetaObject::invokeMethod(
        context,
        [fn = std::forward<F>(fn)]() mutable {
            {
                std::lock_guard<std::mutex> received(serial_detail::handOverMutex());
            }
            fn();
        },
        Qt::QueuedConnection);
#else
    return QMetaObject::invokeMethod(context, std::forward<F>(fn), Qt::QueuedConnection);
#endif
}
