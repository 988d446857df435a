#pragma once
// A booted game with the service screens driven by scripted keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/calibration.h"
#include "service/service_menu.h"
#include "service/text_screen.h"
#include "support/board_fixture.h"

namespace zev::test {

struct Step {
  uint8_t key;
  int holdFrames = 1;  // frames the key stays down
  int gap = 4;         // frames after the previous step's release
};

class ServiceTest : public BoardTest {
 public:
  void SetUp() override {
    BoardTest::SetUp();
    boot();
  }
  void boot(const BackupData* stored = nullptr) {
    BackupData data{};
    clearBackupData(data);
    writeBackupFile(stored ? *stored : data);
    startUp();
    bootSequence(board, gameData);
    ASSERT_EQ(board.running, 1);
    board.syncMethod = 3;
    frameLimit = board.frameCounter + 5000;
  }

  // Presses the keys one after the other, the first `gap` frames from now.
  void play(const std::vector<Step>& steps) { playFrom(board.frameCounter, steps); }
  uint32_t playFrom(uint32_t frame, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      frame += static_cast<uint32_t>(s.gap);
      holdFrom(frame, s.key);
      frame += static_cast<uint32_t>(s.holdFrames);
      releaseAt(frame, s.key);
    }
    return frame;
  }

  std::string title() const {
    std::string r = row(2);
    std::size_t start = r.find_first_not_of(' ');
    return start == std::string::npos ? "" : r.substr(start);
  }
  // The text of a row from column 2 on, as the screens write it.
  std::string line(int r) const {
    std::string text = row(r);
    return text.size() > 2 ? text.substr(2) : "";
  }
};

}  // namespace zev::test
