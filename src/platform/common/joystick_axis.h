#pragma once
// How a joystick axis reaches the game: a position in -1..1 of its travel, nothing inside the dead
// zone (in 1/10000 of the half travel), the rest stretched over the device's range.

#include <cmath>
#include <cstdint>

namespace zev::platform {

inline int32_t scaleJoystickAxis(double position, int32_t minimum, int32_t maximum, int32_t deadZone) {
  if (position < -1.0) position = -1.0;
  if (position > 1.0) position = 1.0;
  const double dead = deadZone / 10000.0;
  const double magnitude = std::fabs(position);
  if (magnitude <= dead) return 0;
  double t = (magnitude - dead) / (1.0 - dead);
  if (t > 1.0) t = 1.0;
  const double centre = (minimum + maximum) / 2.0;
  const double half = (maximum - minimum) / 2.0;
  return static_cast<int32_t>(std::lround(centre + (position < 0 ? -t : t) * half));
}

}  // namespace zev::platform
