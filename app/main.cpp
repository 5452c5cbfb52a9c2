#include "app/VelmoApp.h"
#include "runtime/Log.h"

int main(int argc, char** argv) {
    velmo::runtime::Log::setIdentifier("velmo");
    velmo::app::VelmoApp app(argc, argv);
    return app.run();
}
