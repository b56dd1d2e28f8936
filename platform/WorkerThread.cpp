#include "WorkerThread.h"

#include <QByteArray>

namespace {

#if defined(Q_OS_WIN) && defined(Q_CC_MINGW)
// Before main(): Qt reads the variable once, as it compiles the first expression.
[[maybe_unused]] const bool interpretedExpressions = qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif

} // namespace

namespace WorkerThread {

std::thread start(std::function<void()> aWork) {
    return std::thread(std::move(aWork));
}

} // namespace WorkerThread
