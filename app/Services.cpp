#include "app/Services.h"

namespace velmo::app {

Services::Services() : defaults(paths.defaultsFile()) {}

} // namespace velmo::app
