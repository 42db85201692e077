// The library's static objects. They live in this one file because their
// order is part of the start-up contract: within a translation unit they are
// built in the order written here and destroyed in the reverse order.
#include "KROMessages.h"

namespace KRO {

const std::string MSG_FUNCTION_PLUGIN_ADDED = "{E1680B54-F9A6-4bd1-A468-7254C9A7F569}";

const std::string MSG_PLUGINS_LOADING = "{8B5169BE-1096-4b1b-8521-8F6D3DB375B7}";
const std::string MSG_PLUGIN_LOADED = "{5755AA9E-0011-4638-8893-F166D1CFF770}";

}  // namespace KRO
