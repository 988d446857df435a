/*
 * Checks that each of 1000 bytes from allocZeroed reads zero before freeZeroed takes the block
 * back.
 */
#include "common/memory.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zev {
namespace {

TEST(MemoryTest, AllocZeroedIsZero) {
  auto* p = static_cast<uint8_t*>(allocZeroed(1000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], 0);
  freeZeroed(p);
}

}  // namespace
}  // namespace zev
