/*
 * Builds the settings dialog and keeps its controls and settings_ in step. User actions write into
 * settings_ at once through the connected slots and lambdas, while refreshControls carries values
 * the other way with the controls' signals blocked. Screen modes travel as one packed integer,
 * from dialogModeList through the drop-down's item data and back into the width and height fields.
 * The resolution list depends on the orientation, so it has to be filled before refreshControls
 * looks up the stored size in it. Cancel goes straight to QDialog::reject and undoes nothing in
 * settings_.
 */
#include "tools/setup/setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cstdio>

#include "tools/setup/dialog_style.h"

namespace zev::dialogs {
namespace {

// Width and height are in dialog units, turned into pixels by DialogUnits; the gamma limits are in
// tenths, 0.6 to 2.2.
constexpr int DIALOG_WIDTH = 250;
constexpr int DIALOG_HEIGHT = 172;
constexpr int GAMMA_MIN = 6;
constexpr int GAMMA_MAX = 22;

// The game's picture is 224 by 288; a mode must hold it, doubled for scan lines.
constexpr int PICTURE_WIDTH = 224;
constexpr int PICTURE_HEIGHT = 288;

// Width sits in bits 16 to 30 and height in bits 0 to 14: 640 by 480 is 0x028001E0. With the top
// bit clear a packed mode is never negative, and 0 is left to mean automatic.
int modeWidth(int32_t value) { return (value >> 16) & 0x7FFF; }
int modeHeight(int32_t value) { return value & 0x7FFF; }

QString gammaText(uint8_t gamma10) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", gamma10 * 0.1);
  return QString::fromLatin1(text);
}

// A closed drop-down list is as high as the style draws it; the template height also covers
// the list that drops down, which sets how many items it shows at once.
void placeDropDown(QComboBox* list, const DialogUnits& du, int x, int y, int width, int height) {
  int closed = list->sizeHint().height();
  list->setGeometry(du.x(x), du.y(y), du.x(width), closed);
  int item = list->fontMetrics().height() + 4;
  // With a 12-pixel base height, 63 units are 95 pixels; less a closed height of 20 that leaves
  // 75, and items of 16 give 4 visible. The lower bound of 1 covers a style whose closed box is
  // taller than the template.
  list->setMaxVisibleItems(std::max(1, (du.y(height) - closed) / item));
}

}  // namespace

// Keeps the 8-bit modes in packed form. The cap applies in the order the modes arrive, before
// sorting, so what lies beyond it is dropped whatever its size. Because the width is in the high
// bits, the plain integer sort orders by width, then by height.
std::vector<int32_t> dialogModeList(const std::vector<platform::DisplayMode>& modes) {
  std::vector<int32_t> list;
  for (const platform::DisplayMode& mode : modes) {
    if (mode.bitsPerPixel != 8) continue;
    list.push_back(((mode.width & 0x7FFF) << 16) | (mode.height & 0x7FFF));
    if (list.size() == MAX_LISTED_MODES) break;
  }
  std::sort(list.begin(), list.end());
  return list;
}

SetupDialog::SetupDialog(Settings& settings, const std::vector<platform::DisplayMode>& displayModes,
                         QWidget* parent)
    : QDialog(parent), settings_(settings), modes_(dialogModeList(displayModes)) {
  setWindowTitle(QStringLiteral("Zevra設定"));
  setWindowFlags(dialogWindowFlags());
  setFont(dialogFont());
  // Taken after setFont, because every position and size below is scaled by this font's metrics.
  const DialogUnits du(font());
  setFixedSize(du.x(DIALOG_WIDTH), du.y(DIALOG_HEIGHT));

  auto label = [&](const QString& text, int x, int y, int width, int height) {
    auto* l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    l->setGeometry(du.rect(x, y, width, height));
    return l;
  };
  // Unlike label, this takes a rectangle already converted to pixels.
  auto checkBox = [&](const QString& text, const char* name, int id, QRect r) {
    auto* box = new QCheckBox(text, this);
    nameControl(box, name, id);
    box->setGeometry(r);
    return box;
  };

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  // One unit can round down to a single pixel (base width 5: (5 + 2) / 4 = 1), so the line is held
  // to at least 2.
  divider->setGeometry(du.x(170), du.y(2), std::max(2, du.x(1)), du.y(165));

  auto* okButton = new QPushButton(QStringLiteral("OK"), this);
  nameControl(okButton, "okButton", 1);
  okButton->setGeometry(du.rect(180, 10, 60, 14));
  okButton->setDefault(true);
  auto* cancelButton = new QPushButton(QStringLiteral("キャンセル"), this);
  nameControl(cancelButton, "cancelButton", 2);
  cancelButton->setGeometry(du.rect(180, 30, 60, 14));
  auto* defaultsButton = new QPushButton(QStringLiteral("初期設定値に戻す"), this);
  nameControl(defaultsButton, "defaultsButton", 13);
  defaultsButton->setGeometry(du.rect(180, 50, 60, 14));

  label(QStringLiteral("画面解像度："), 11, 12, 42, 8);
  resolutionList_ = new QComboBox(this);
  nameControl(resolutionList_, "resolutionList", 3);
  placeDropDown(resolutionList_, du, 57, 9, 100, 63);

  scanLinesBox_ = checkBox(QStringLiteral("スキャンライン表示"), "scanLinesBox", 4,
                           du.rect(58, 26, 63, 11));
  stretchBox_ = checkBox(QStringLiteral("画面いっぱいに引伸ばす"), "stretchBox", 5,
                         du.rect(58, 39, 93, 11));

  label(QStringLiteral("ガンマ補正："), 11, 60, 42, 8);
  gammaBar_ = new QSlider(Qt::Horizontal, this);
  nameControl(gammaBar_, "gammaBar", 6);
  gammaBar_->setGeometry(du.rect(54, 50, 90, 22));
  gammaBar_->setRange(GAMMA_MIN, GAMMA_MAX);
  gammaBar_->setTickInterval(2);
  gammaBar_->setTickPosition(QSlider::TicksAbove);
  gammaBar_->setSingleStep(1);
  // (22 - 6) / 5 is 3, so a page step changes gamma by 0.3.
  gammaBar_->setPageStep((GAMMA_MAX - GAMMA_MIN) / 5);
  gammaText_ = new QLabel(this);
  nameControl(gammaText_, "gammaText", 12);
  gammaText_->setTextFormat(Qt::PlainText);
  gammaText_->setGeometry(du.rect(147, 60, 16, 8));

  label(QStringLiteral("画面表示方向："), 5, 81, 48, 8);
  landscapeRadio_ = new QRadioButton(QStringLiteral("横画面（通常）"), this);
  nameControl(landscapeRadio_, "landscapeRadio", 7);
  landscapeRadio_->setGeometry(du.rect(57, 80, 84, 11));
  portraitRadio_ = new QRadioButton(QStringLiteral("縦画面"), this);
  nameControl(portraitRadio_, "portraitRadio", 8);
  portraitRadio_->setGeometry(du.rect(57, 93, 73, 11));

  label(QStringLiteral("同期方式："), 14, 115, 40, 8);
  syncList_ = new QComboBox(this);
  nameControl(syncList_, "syncList", 9);
  // The order is fixed: an item's index is syncMethod + 1, which both refreshControls and the
  // handler of this list rely on.
  syncList_->addItems({QStringLiteral("-1: 自動選択"), QStringLiteral("0: 非同期"),
                       QStringLiteral("1: クロック同期"), QStringLiteral("2: V-Sync同期（開始時）"),
                       QStringLiteral("3: V-Sync同期（終了時）")});
  placeDropDown(syncList_, du, 57, 112, 100, 100);

  label(QStringLiteral("その他："), 18, 139, 36, 8);
  musicBox_ = checkBox(QStringLiteral("音楽演奏"), "musicBox", 10, du.rect(58, 138, 63, 12));
  fpsBox_ = checkBox(QStringLiteral("FPS表示あり"), "fpsBox", 11, du.rect(58, 151, 63, 12));

  // Keyboard order: the buttons first, then the controls from top to bottom.
  QWidget* order[] = {okButton,     cancelButton,    defaultsButton, resolutionList_,
                      scanLinesBox_, stretchBox_,    gammaBar_,      landscapeRadio_,
                      portraitRadio_, syncList_,     musicBox_,      fpsBox_};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  okButton->setFocus();

  // Only the user's actions reach these; the refresh blocks the controls' signals.
  connect(okButton, &QPushButton::clicked, this, &SetupDialog::okPressed);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(defaultsButton, &QPushButton::clicked, this, &SetupDialog::restoreDefaults);
  // activated and clicked report user actions and stay silent on setCurrentIndex and setChecked;
  // activated also fires when the same item is picked again.
  connect(resolutionList_, &QComboBox::activated, this, &SetupDialog::resolutionChosen);
  connect(scanLinesBox_, &QCheckBox::clicked, this,
          [this](bool on) { setDisplayFlag(DISPLAY_SCAN_LINES, on); });
  connect(stretchBox_, &QCheckBox::clicked, this,
          [this](bool on) { setDisplayFlag(DISPLAY_STRETCH, on); });
  connect(landscapeRadio_, &QRadioButton::clicked, this, &SetupDialog::orientationChosen);
  connect(portraitRadio_, &QRadioButton::clicked, this, &SetupDialog::orientationChosen);
  connect(syncList_, &QComboBox::activated, this,
          [this](int index) { settings_.syncMethod = static_cast<int8_t>(index - 1); });
  connect(musicBox_, &QCheckBox::clicked, this, [this](bool on) { setOption(OPTION_MUSIC, on); });
  connect(fpsBox_, &QCheckBox::clicked, this, [this](bool on) { setOption(OPTION_SHOW_FPS, on); });
  // Every scroll action counts, also one that cannot move the thumb any further: the record
  // then takes the position shown.
  connect(gammaBar_, &QSlider::actionTriggered, this,
          [this](int) { gammaMoved(gammaBar_->sliderPosition()); });
  // One movement may reach gammaMoved through both signals, which does no harm as it stores the
  // same position twice.
  connect(gammaBar_, &QSlider::valueChanged, this, &SetupDialog::gammaMoved);

  // The list comes first because refreshControls searches it, and fitTexts last because the gamma
  // label has no text to measure until the refresh.
  rebuildResolutionList();
  refreshControls();
  fitTexts(this);
}

// Lists the modes that can hold the picture in the current orientation, after the automatic entry
// at index 0. Clearing loses the selection, so callers follow with refreshControls.
void SetupDialog::rebuildResolutionList() {
  QSignalBlocker block(resolutionList_);
  resolutionList_->clear();
  resolutionList_->addItem(QStringLiteral("指定無し (自動)"), 0);
  for (int32_t value : modes_) {
    // a and b are the size as seen on a turned screen. A 320 by 240 mode fails upright (240 <
    // 288), but when rotated it passes and reads "240 x 320". The item data keeps the unturned
    // value.
    int a = settings_.rotated ? modeHeight(value) : modeWidth(value);
    int b = settings_.rotated ? modeWidth(value) : modeHeight(value);
    if (a >= PICTURE_WIDTH && b >= PICTURE_HEIGHT) {
      resolutionList_->addItem(QStringLiteral("%1 x %2").arg(a).arg(b), value);
    }
  }
}

// Shows settings_ in the controls without changing it. The blocking matters most for the slider:
// setValue clamps to its range, and an unblocked valueChanged would write the clamped figure back
// through gammaMoved.
void SetupDialog::refreshControls() {
  const QSignalBlocker blocks[] = {QSignalBlocker(resolutionList_), QSignalBlocker(scanLinesBox_),
                                   QSignalBlocker(stretchBox_),     QSignalBlocker(gammaBar_),
                                   QSignalBlocker(landscapeRadio_), QSignalBlocker(portraitRadio_),
                                   QSignalBlocker(syncList_),       QSignalBlocker(musicBox_),
                                   QSignalBlocker(fpsBox_)};
  int32_t wanted = (int32_t{settings_.displayWidth} << 16) | settings_.displayHeight;
  int selected = resolutionList_->findData(wanted);
  // findData gives -1 for a size not in the list; the automatic entry is then shown, though
  // settings_ still holds that size.
  if (selected <= 0) selected = 0;
  resolutionList_->setCurrentIndex(selected);

  // Scan lines need the picture at twice its size, and the automatic entry leaves them available.
  // A 640 by 480 mode falls short in landscape (480 < 576) but is enough when rotated (640 >= 576,
  // 480 >= 448).
  bool doubled = true;
  if (selected > 0) {
    int32_t value = resolutionList_->itemData(selected).toInt();
    int w = modeWidth(value);
    int h = modeHeight(value);
    doubled = settings_.rotated ? w >= 2 * PICTURE_HEIGHT && h >= 2 * PICTURE_WIDTH
                                : w >= 2 * PICTURE_WIDTH && h >= 2 * PICTURE_HEIGHT;
  }
  // This only greys the box; the stored flag stays and is still shown as its check mark.
  scanLinesBox_->setEnabled(doubled);

  // A method the list does not hold leaves it without a selection.
  int sync = settings_.syncMethod + 1;
  syncList_->setCurrentIndex(sync >= 0 && sync < syncList_->count() ? sync : -1);

  gammaBar_->setValue(settings_.gamma10);
  gammaText_->setText(gammaText(settings_.gamma10));

  scanLinesBox_->setChecked(settings_.displayFlags & DISPLAY_SCAN_LINES);
  stretchBox_->setChecked(settings_.displayFlags & DISPLAY_STRETCH);
  // The two radio buttons share a parent and so exclude each other: the one set to true clears the
  // other.
  landscapeRadio_->setChecked(settings_.rotated == 0);
  portraitRadio_->setChecked(settings_.rotated != 0);
  musicBox_->setChecked(settings_.options & OPTION_MUSIC);
  fpsBox_->setChecked(settings_.options & OPTION_SHOW_FPS);
}

// Unpacks the chosen item, so the automatic entry stores 0 by 0. The refresh is needed because the
// scan line box depends on the mode.
void SetupDialog::resolutionChosen(int index) {
  int32_t value = index >= 0 ? resolutionList_->itemData(index).toInt() : 0;
  settings_.displayWidth = static_cast<uint16_t>(value >> 16);
  settings_.displayHeight = static_cast<uint16_t>(value & 0x7FFF);
  refreshControls();
}

// The stored size is left alone, so a mode that drops out of the list is selected again when the
// user turns back before pressing OK.
void SetupDialog::orientationChosen() {
  settings_.rotated = portraitRadio_->isChecked() ? 1 : 0;
  rebuildResolutionList();
  refreshControls();
}

void SetupDialog::gammaMoved(int position) {
  settings_.gamma10 = static_cast<uint8_t>(position);
  gammaText_->setText(gammaText(settings_.gamma10));
}

// Last check of the size against the orientation, as a size that no longer fits may still be
// stored behind the automatic entry. With 320 by 240 picked in portrait and the dialog then
// switched to landscape, 240 < 288 resets both fields to 0. A size already at 0 takes the same
// path unchanged.
void SetupDialog::okPressed() {
  int w = settings_.displayWidth;
  int h = settings_.displayHeight;
  bool fits = settings_.rotated ? w >= PICTURE_HEIGHT && h >= PICTURE_WIDTH
                                : w >= PICTURE_WIDTH && h >= PICTURE_HEIGHT;
  if (!fits) {
    settings_.displayWidth = 0;
    settings_.displayHeight = 0;
  }
  accept();
}

void SetupDialog::restoreDefaults() {
  settings_ = defaultSettings();
  refreshControls();
}

// Changes the given bits and keeps the others. The operators work on int, hence the cast back to
// the field's width; setOption does the same for the 16-bit options.
void SetupDialog::setDisplayFlag(uint8_t flag, bool on) {
  settings_.displayFlags = static_cast<uint8_t>(on ? settings_.displayFlags | flag
                                                   : settings_.displayFlags & ~flag);
}

void SetupDialog::setOption(uint16_t option, bool on) {
  settings_.options = static_cast<uint16_t>(on ? settings_.options | option
                                               : settings_.options & ~option);
}

}  // namespace zev::dialogs
