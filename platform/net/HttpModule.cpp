/*
 * Runs an HTTP POST through an entry point in a separately loaded module, and returns the module's
 * error when that entry cannot be resolved.
 */
#include "HttpModule.h"

#include "platform/LoadableModule.h"

namespace HttpModule {

Response post(const QString& aUrl, const Headers& aHeaders, const QByteArray& aBody, int aTimeoutMs,
              const std::atomic<bool>& aStop) {
    // The function-local static is built on the first post and reused by every later one.
    static LoadableModule module("academy-timer-http");
    Response response;
    const auto entry = reinterpret_cast<Post>(module.resolve(PostEntry));
    if (!entry) {
        response.error = module.error();
        return response;
    }
    entry(aUrl, aHeaders, aBody, aTimeoutMs, &aStop, &response);
    return response;
}

} // namespace HttpModule
