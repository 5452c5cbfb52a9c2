#include "runtime/Log.h"

int main() {
    velmo::runtime::Log::setIdentifier("velmo-helper");
    velmo::runtime::Log::info(velmo::runtime::logcat::helper,
                              "velmo-helper has nothing to serve yet");
    return 0;
}
