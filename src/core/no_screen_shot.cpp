#include "core/screen_shot.h"

namespace zev {

// The browser build has no PNG library; the browser saves the page's picture itself.
void saveScreenShot(Board&) {}

}  // namespace zev
