// Nothing is allocated while a stage runs: every record lives in the game object and every
// sprite in the layers the boot made.
#include <atomic>
#include <cstdlib>
#include <new>

#include "game/game_fixture.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that and warns about the pairs
// it inlines into the test framework's own news and deletes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zev {
namespace {

using test::GameTest;

TEST_F(GameTest, AStageRunsWithoutAllocating) {
  startGame();
  allocations = 0;
  counting = true;
  int played = 0;
  for (int i = 0; i < 4000; ++i) {
    held = (i / 2) % 2 ? 1 : 0;  // tapping fire
    stickX = (i / 90) % 3 - 1;
    if (s().lives > 0) s().lives = 3;  // deaths and new passes, but never the end of the game
    step();
    drawGame(g());
    if (screen() == Screen::PLAY) ++played;
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(played, 3000);
  EXPECT_GT(s().score, 0u);
}

}  // namespace
}  // namespace zev
