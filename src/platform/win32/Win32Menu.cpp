// Windows backend only: menus and their resources are user32's own; the
// resource compiler links each module's menus into it, so there is nothing to
// register at run time.
#include "KROResources.h"

namespace KROPlatform {

bool registerMenuResource(HINSTANCE, WORD, WORD, const MenuTemplateItem*, std::size_t) { return false; }

bool unregisterMenuResource(HINSTANCE, WORD, WORD) { return false; }

}  // namespace KROPlatform
