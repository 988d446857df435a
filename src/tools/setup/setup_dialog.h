#pragma once
// The settings dialog: display mode, scan lines, stretch, gamma, orientation, frame pacing,
// music and the FPS counter. It edits the record it is given, control by control; nothing is
// written to disk here.

#include <QDialog>

#include <cstdint>
#include <vector>

#include "files/settings.h"
#include "platform/display.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace zev::dialogs {

constexpr int MAX_LISTED_MODES = 256;

// The modes the dialog offers: the 8-bit ones, at most the first 256 reported, each as
// (width << 16) | height with 15 bits for each, in ascending order.
std::vector<int32_t> dialogModeList(const std::vector<platform::DisplayMode>& modes);

class SetupDialog : public QDialog {
 public:
  // settings must outlive the dialog. exec() gives 1 for OK and 0 for Cancel or closing.
  SetupDialog(Settings& settings, const std::vector<platform::DisplayMode>& displayModes,
              QWidget* parent = nullptr);

  const std::vector<int32_t>& modeList() const { return modes_; }

 private:
  void rebuildResolutionList();
  void refreshControls();
  void resolutionChosen(int index);
  void orientationChosen();
  void gammaMoved(int position);
  void okPressed();
  void restoreDefaults();
  void setDisplayFlag(uint8_t flag, bool on);
  void setOption(uint16_t option, bool on);

  Settings& settings_;
  std::vector<int32_t> modes_;
  QComboBox* resolutionList_;
  QCheckBox* scanLinesBox_;
  QCheckBox* stretchBox_;
  QSlider* gammaBar_;
  QLabel* gammaText_;
  QRadioButton* landscapeRadio_;
  QRadioButton* portraitRadio_;
  QComboBox* syncList_;
  QCheckBox* musicBox_;
  QCheckBox* fpsBox_;
};

}  // namespace zev::dialogs
