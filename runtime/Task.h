#pragma once

#include <QCoro/QCoroTask>

namespace velmo::runtime {

// Asynchronous steps are coroutines returning Task. A task starts at once and runs to completion
// even when nobody awaits it, so it must take a lifetime token of every object it touches and
// return without touching them once that token is cancelled.
template <class T = void> using Task = QCoro::Task<T>;

} // namespace velmo::runtime
