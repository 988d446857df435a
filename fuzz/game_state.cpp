// A game's state in bytes (game/game_state_bytes.h). A game is played from its start with
// arbitrary controls: the states it passes through must come back from their bytes exactly. Then
// the bytes of the last one are spoilt here and there, and what is still taken for a game's
// state must play and draw on without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/status.h"
#include "game/game_state_bytes.h"
#include "game_board.h"

using namespace zev;

namespace {

FrameControls controlsOf(uint8_t b, uint32_t& previous, uint32_t frame) {
  FrameControls c;
  c.stickX = (b & 3) == 1 ? -1 : (b & 3) == 2 ? 1 : 0;
  c.stickY = (b >> 2 & 3) == 1 ? -1 : (b >> 2 & 3) == 2 ? 1 : 0;
  c.heldButtons = b >> 4 & 0xF;
  c.triggeredButtons = c.heldButtons & ~previous;
  c.rawTriggeredButtons = c.triggeredButtons;
  c.frameCounter = frame;
  c.clockSeconds = 1049155200 + frame / 60;
  previous = c.heldButtons;
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz::Choices in(data, size);
  fuzz::GameBoard& board = fuzz::GameBoard::shared();
  Game& g = board.fresh(&fuzz::fieldMap());
  auto other = std::make_unique<Game>();
  FUZZ_CHECK(createGame(*other, g.res) == STATUS_OK);

  uint32_t previous = 0;
  uint32_t frame = 1000;
  const int32_t frames = 40 + in.in(0, 400);
  // The round trip is checked on one frame the input chooses and on the last: writing a state
  // costs far more than a step under the fuzzer's instrumentation, and more inputs reach more
  // states than more checks of one input do.
  const int32_t checked = in.in(0, frames - 1);
  for (int32_t f = 0; f < frames; ++f) {
    // Without input left, fire now and then, which takes the flow on from the title.
    const uint8_t b = in.remaining() ? in.byte() : static_cast<uint8_t>(f % 8 < 2 ? 0x10 : 0);
    stepGame(g, controlsOf(b, previous, frame++));
    if (f == checked || f == frames - 1) {
      const std::vector<uint8_t> bytes = encodeGameState(g);
      FUZZ_CHECK(decodeGameState(bytes, *other) == STATUS_OK);
      FUZZ_CHECK(encodeGameState(*other) == bytes);
    }
  }
  drawGame(g);

  std::vector<uint8_t> bytes = encodeGameState(g);
  for (int32_t n = in.in(1, 8); n > 0 && in.remaining(); --n) {
    const std::size_t at = static_cast<std::size_t>(in.in(0, static_cast<int32_t>(bytes.size()) - 1));
    bytes[at] = in.byte();
  }
  if (decodeGameState(bytes, *other) != STATUS_OK) return 0;
  for (int32_t f = 0; f < 48; ++f) {
    stepGame(*other, controlsOf(static_cast<uint8_t>(f * 29 >> 2), previous, frame++));
    if (f % 8 == 0) drawGame(*other);
  }
  destroyGame(*other);
  return 0;
}
