#include "app/snapshot.h"

namespace zev {

void saveSnapshot(Board&) {}

}  // namespace zev
