/*
 * Checks the setup dialog against the settings record it edits, and the setup tool against the
 * file it reads and writes. In the dialog tests the fixture owns the record and the dialog changes
 * it at once when a control is used, so a test fills the record, opens the dialog, works the
 * controls and reads the record back. The tool tests work on a file in a per-user folder and pass
 * one step for each window they expect, error boxes included, in the order in which the windows
 * appear. There, inode numbers tell a file that was left alone from one that was written again
 * with equal bytes.
 */
#include "tools/setup/setup_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/settings.h"
#include "platform/common/classic_modes.h"
#include "tools/dialogs/dialog_test_support.h"
#include "tools/setup/dialog_style.h"
#include "tools/setup/setup_tool.h"

namespace zev {
namespace {

using dialogs::SetupDialog;
using test::control;

// The user picks an item from a drop-down list.
void choose(QComboBox* list, const QString& text) {
  // A combo box sends activated only for a choice made by the user, not for setCurrentIndex, so
  // the signal is sent by hand. The index is set first so that whoever receives the signal already
  // finds the new item current.
  int index = list->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  list->setCurrentIndex(index);
  emit list->activated(index);
}

QStringList items(QComboBox* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
  return texts;
}

class SetupDialogTest : public ::testing::Test {
 protected:
  // Builds the dialog on the record as it stands, so a test sets its fields before calling this. A
  // second call replaces the dialog and fetches all control pointers again; pointers taken from
  // the earlier dialog are dead after that.
  void open(const std::vector<platform::DisplayMode>& modes = platform::classicDisplayModes()) {
    dialog = std::make_unique<SetupDialog>(settings, modes);
    resolution = control<QComboBox>(dialog.get(), "resolutionList");
    scanLines = control<QCheckBox>(dialog.get(), "scanLinesBox");
    stretch = control<QCheckBox>(dialog.get(), "stretchBox");
    gammaBar = control<QSlider>(dialog.get(), "gammaBar");
    gammaText = control<QLabel>(dialog.get(), "gammaText");
    landscape = control<QRadioButton>(dialog.get(), "landscapeRadio");
    portrait = control<QRadioButton>(dialog.get(), "portraitRadio");
    sync = control<QComboBox>(dialog.get(), "syncList");
    music = control<QCheckBox>(dialog.get(), "musicBox");
    fps = control<QCheckBox>(dialog.get(), "fpsBox");
  }
  void press(const char* button) { control<QPushButton>(dialog.get(), button)->click(); }

  // Declared before the dialog and therefore destroyed after it, so the record outlives the dialog
  // that writes into it.
  Settings settings = defaultSettings();
  std::unique_ptr<SetupDialog> dialog;
  // These point to widgets inside the current dialog; the fixture does not own them, and they are
  // null until open has run.
  QComboBox* resolution = nullptr;
  QCheckBox* scanLines = nullptr;
  QCheckBox* stretch = nullptr;
  QSlider* gammaBar = nullptr;
  QLabel* gammaText = nullptr;
  QRadioButton* landscape = nullptr;
  QRadioButton* portrait = nullptr;
  QComboBox* sync = nullptr;
  QCheckBox* music = nullptr;
  QCheckBox* fps = nullptr;
};

TEST_F(SetupDialogTest, DefaultsAsTheFirstRunShowsThem) {
  open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Zevra設定"));
  EXPECT_EQ(resolution->currentText(), QStringLiteral("指定無し (自動)"));
  EXPECT_TRUE(scanLines->isEnabled());
  EXPECT_FALSE(scanLines->isChecked());
  EXPECT_FALSE(stretch->isChecked());
  EXPECT_EQ(gammaText->text(), QStringLiteral("1.4"));
  // The bar counts tenths, so 14 stands for the 1.4 in the text, and its range of 6 to 22 for 0.6
  // to 2.2.
  EXPECT_EQ(gammaBar->value(), 14);
  EXPECT_TRUE(landscape->isChecked());
  EXPECT_FALSE(portrait->isChecked());
  EXPECT_EQ(sync->currentText(), QStringLiteral("-1: 自動選択"));
  EXPECT_TRUE(music->isChecked());
  EXPECT_FALSE(fps->isChecked());
  EXPECT_EQ(items(sync), QStringList({"-1: 自動選択", "0: 非同期", "1: クロック同期",
                                      "2: V-Sync同期（開始時）", "3: V-Sync同期（終了時）"}));
  // Upright, only modes that hold 224 x 288 are offered.
  EXPECT_EQ(items(resolution),
            QStringList({"指定無し (自動)", "400 x 300", "512 x 384", "640 x 400", "640 x 480",
                         "800 x 600", "1024 x 768", "1152 x 864", "1280 x 960", "1280 x 1024"}));
  EXPECT_EQ(gammaBar->minimum(), 6);
  EXPECT_EQ(gammaBar->maximum(), 22);
  EXPECT_EQ(gammaBar->tickInterval(), 2);
  EXPECT_EQ(gammaBar->tickPosition(), QSlider::TicksAbove);
}

TEST_F(SetupDialogTest, ScanLinesNeedRoomForTheDoubledPicture) {
  settings.displayFlags = DISPLAY_SCAN_LINES;
  open();
  struct Case {
    const char* mode;
    bool enabled;
  };
  // Twice 224 x 288 is 448 x 576. 640 x 480 is wide enough but 96 lines too low, while 800 x 600
  // holds it. The automatic entry names no size and leaves the box enabled.
  const Case upright[] = {{"800 x 600", true}, {"640 x 480", false}, {"1024 x 768", true},
                          {"512 x 384", false}, {"指定無し (自動)", true}};
  for (const Case& c : upright) {
    choose(resolution, QString::fromUtf8(c.mode));
    EXPECT_EQ(scanLines->isEnabled(), c.enabled) << c.mode;
    // A disabled box keeps what is stored.
    EXPECT_TRUE(scanLines->isChecked()) << c.mode;
    EXPECT_EQ(settings.displayFlags, DISPLAY_SCAN_LINES) << c.mode;
  }
  // Turning the screen swaps the numbers in the list, so the items are looked up by their turned
  // names from here on.
  portrait->click();
  // Turned, 480 x 640 holds 448 x 576, the same mode that was too low upright. 384 x 512 is too
  // small both ways.
  const Case rotated[] = {{"480 x 640", true}, {"384 x 512", false}, {"600 x 800", true}};
  for (const Case& c : rotated) {
    choose(resolution, QString::fromUtf8(c.mode));
    EXPECT_EQ(scanLines->isEnabled(), c.enabled) << c.mode;
  }
}

TEST_F(SetupDialogTest, PortraitListsModesTurnedAndKeepsTheChoice) {
  open();
  // The record keeps the mode's own width and height whatever the orientation. Turning changes
  // only the rotated field and the way the list writes the size: 640 and 480 stay stored while 480
  // x 640 is shown.
  choose(resolution, "640 x 480");
  EXPECT_EQ(settings.displayWidth, 640);
  EXPECT_EQ(settings.displayHeight, 480);
  portrait->click();
  EXPECT_EQ(settings.rotated, 1);
  EXPECT_EQ(resolution->currentText(), QStringLiteral("480 x 640"));
  // 320 x 240 holds the picture only turned.
  EXPECT_EQ(items(resolution),
            QStringList({"指定無し (自動)", "240 x 320", "300 x 400", "384 x 512", "400 x 640",
                         "480 x 640", "600 x 800", "768 x 1024", "864 x 1152", "960 x 1280",
                         "1024 x 1280"}));
  press("okButton");
  EXPECT_EQ(dialog->result(), 1);
  EXPECT_EQ(settings.displayWidth, 640);
  EXPECT_EQ(settings.displayHeight, 480);
  EXPECT_EQ(settings.rotated, 1);

  // The fixture still owns the dialog after OK, so its controls go on working and the way back can
  // be checked too.
  landscape->click();
  EXPECT_EQ(settings.rotated, 0);
  EXPECT_EQ(resolution->currentText(), QStringLiteral("640 x 480"));
}

TEST_F(SetupDialogTest, OkClearsAModeThatDoesNotHoldThePicture) {
  struct Case {
    // The size and orientation stored before, and the size that must remain after OK. A kept size
    // of 0 x 0 is the automatic choice.
    uint16_t width, height;
    uint8_t rotated;
    uint16_t keptWidth, keptHeight;
  };
  // The size is stored unturned, so 240 x 320 with rotated set becomes 320 x 240, and 240 lines
  // cannot hold 288. 320 x 240 turned becomes 240 x 320, which holds 224 x 288. The last case fits
  // exactly, so the limits themselves are allowed.
  const Case cases[] = {
      {320, 240, 0, 0, 0},       // too low upright
      {320, 240, 1, 320, 240},   // fine turned
      {240, 320, 1, 0, 0},       // too narrow turned
      {1920, 1080, 0, 1920, 1080},  // not offered, but it fits and stays
      {224, 288, 0, 224, 288},
  };
  for (const Case& c : cases) {
    settings = defaultSettings();
    settings.displayWidth = c.width;
    settings.displayHeight = c.height;
    settings.rotated = c.rotated;
    open();
    press("okButton");
    EXPECT_EQ(settings.displayWidth, c.keptWidth) << c.width << " x " << c.height;
    EXPECT_EQ(settings.displayHeight, c.keptHeight) << c.width << " x " << c.height;
  }
}

TEST_F(SetupDialogTest, OnlyTheFirst256EightBitModesAreListed) {
  // Reported largest first, with modes of other depths in between.
  std::vector<platform::DisplayMode> modes;
  // Makes 300 modes of 8 bits, from 1299 down to 1000 wide, each after a 16 bit mode that must not
  // use up one of the 256 places.
  for (int i = 299; i >= 0; --i) {
    modes.push_back({16, 0, 16});
    modes.push_back({1000 + i, 700, 8});
  }
  open(modes);
  const std::vector<int32_t>& list = dialog->modeList();
  ASSERT_EQ(list.size(), 256u);
  for (size_t i = 0; i < list.size(); ++i) {
    // An entry packs the width into the upper 16 bits and the height into the lower. The first 256
    // reported are the widths 1299 down to 1044, and the list holds them in rising order: entry 0
    // is 1044, entry 255 is 1299. The cut therefore comes before the sorting; the other way round,
    // the list would start at 1000.
    EXPECT_EQ(list[i], ((1000 + 44 + static_cast<int32_t>(i)) << 16) | 700) << i;
  }
  // One more than the mode list, because the automatic entry comes first; mode i is item i + 1.
  EXPECT_EQ(resolution->count(), 257);
  EXPECT_EQ(resolution->itemText(1), QStringLiteral("1044 x 700"));
  EXPECT_EQ(resolution->itemText(256), QStringLiteral("1299 x 700"));
  EXPECT_EQ(dialogs::dialogModeList({{640, 480, 16}, {800, 600, 32}}), std::vector<int32_t>());
}

// Zero lies below the bar's lowest position, so bar and record disagree after opening. The text
// follows the record, and a mere refresh must not write the bar's position into it.
TEST_F(SetupDialogTest, GammaZeroShowsUntilTheBarMoves) {
  settings.gamma10 = 0;
  open();
  EXPECT_EQ(gammaText->text(), QStringLiteral("0.0"));
  choose(resolution, "800 x 600");  // refreshes the controls
  EXPECT_EQ(gammaText->text(), QStringLiteral("0.0"));
  EXPECT_EQ(settings.gamma10, 0);
  // The bar stands at its minimum of 6, so one step to the right gives 7, not 1.
  QTest::keyClick(gammaBar, Qt::Key_Right);
  EXPECT_EQ(settings.gamma10, 7);
  EXPECT_EQ(gammaText->text(), QStringLiteral("0.7"));

  struct Case {
    Qt::Key key;
    int gamma;
    const char* text;
  };
  // The keys build on one another: End goes to 22, Right cannot go further, Page Down takes 3 off
  // to reach 19, Home goes to 6 and Left stays there.
  const Case keys[] = {{Qt::Key_End, 22, "2.2"},  {Qt::Key_Right, 22, "2.2"},
                       {Qt::Key_PageDown, 19, "1.9"}, {Qt::Key_Home, 6, "0.6"},
                       {Qt::Key_Left, 6, "0.6"}};
  for (const Case& c : keys) {
    QTest::keyClick(gammaBar, c.key);
    EXPECT_EQ(settings.gamma10, c.gamma) << c.text;
    EXPECT_EQ(gammaText->text(), QString::fromLatin1(c.text));
  }
}

TEST_F(SetupDialogTest, AScrollAtTheEndStillTakesThePositionShown) {
  settings.gamma10 = 0;
  open();
  // QSlider sends valueChanged only when the value really changes, and here it stays 6. The record
  // must still go from 0 to 6, so the dialog cannot rely on that signal alone.
  QTest::keyClick(gammaBar, Qt::Key_Left);  // already at 6: nothing moves
  EXPECT_EQ(settings.gamma10, 6);
  EXPECT_EQ(gammaText->text(), QStringLiteral("0.6"));
}

TEST_F(SetupDialogTest, EachControlSetsItsField) {
  open();
  stretch->click();
  EXPECT_EQ(settings.displayFlags, DISPLAY_STRETCH);
  scanLines->click();
  EXPECT_EQ(settings.displayFlags, DISPLAY_STRETCH | DISPLAY_SCAN_LINES);
  stretch->click();
  EXPECT_EQ(settings.displayFlags, DISPLAY_SCAN_LINES);
  // Music is the only option set by default, so switching it off leaves 0, and the frame rate bit
  // then stands alone.
  music->click();
  EXPECT_EQ(settings.options, 0);
  fps->click();
  EXPECT_EQ(settings.options, OPTION_SHOW_FPS);
  const char* methods[] = {"-1: 自動選択", "0: 非同期", "1: クロック同期",
                           "2: V-Sync同期（開始時）", "3: V-Sync同期（終了時）"};
  for (int i = 0; i < 5; ++i) {
    choose(sync, QString::fromUtf8(methods[i]));
    // The list starts with method -1, so item i stands for method i - 1.
    EXPECT_EQ(settings.syncMethod, i - 1);
  }
}

TEST_F(SetupDialogTest, OtherBitsAndFieldsAreCarriedThrough) {
  // Fills bits and fields that the dialog has no control for. Switching a box on and off again may
  // touch only its own bit, so the whole record must come out equal.
  settings.displayFlags = 0xF0 | DISPLAY_WINDOWED;
  settings.options = 0xFF00;
  settings.reserved0 = 0x12345678;
  settings.reserved2[3] = 9;
  const Settings before = settings;
  open();
  stretch->click();
  stretch->click();
  music->click();
  music->click();
  press("okButton");
  EXPECT_EQ(settings, before);
}

TEST_F(SetupDialogTest, DefaultsButtonRestoresTheRecordButNotTheList) {
  // Moves each setting that has a control away from its default, so that every one of them has
  // something to restore.
  settings.rotated = 1;
  settings.displayWidth = 800;
  settings.displayHeight = 600;
  settings.displayFlags = DISPLAY_STRETCH | DISPLAY_SCAN_LINES;
  settings.syncMethod = 2;
  settings.gamma10 = 20;
  settings.options = OPTION_SHOW_FPS;
  open();
  EXPECT_EQ(resolution->currentText(), QStringLiteral("600 x 800"));
  press("defaultsButton");
  EXPECT_EQ(settings, defaultSettings());
  // Item 0 is the automatic entry in both orientations, so the selection is right even while the
  // list still holds turned sizes.
  EXPECT_EQ(resolution->currentIndex(), 0);
  EXPECT_TRUE(landscape->isChecked());
  EXPECT_FALSE(stretch->isChecked());
  EXPECT_FALSE(scanLines->isChecked());
  EXPECT_EQ(sync->currentIndex(), 0);
  EXPECT_EQ(gammaText->text(), QStringLiteral("1.4"));
  EXPECT_TRUE(music->isChecked());
  EXPECT_FALSE(fps->isChecked());
  // The list still shows the modes turned until the orientation is chosen again.
  EXPECT_EQ(resolution->itemText(1), QStringLiteral("240 x 320"));
}

TEST_F(SetupDialogTest, UnknownSyncMethodLeavesTheListWithoutSelection) {
  // The list ends at method 3. A number it does not know must stay in the record and not be
  // replaced just because the dialog was opened.
  settings.syncMethod = 7;
  open();
  EXPECT_EQ(sync->currentIndex(), -1);
  EXPECT_EQ(settings.syncMethod, 7);
}

TEST_F(SetupDialogTest, CancelAndClosingEndWithZero) {
  open();
  dialog->show();
  // A new dialog's result is already 0, so it is set to 7 first; otherwise the check would pass
  // even if Cancel set nothing.
  dialog->setResult(7);
  press("cancelButton");
  EXPECT_EQ(dialog->result(), 0);
  EXPECT_FALSE(dialog->isVisible());
  open();
  dialog->show();
  // The same precaution for closing the window, which must end like Cancel.
  dialog->setResult(7);
  dialog->close();
  EXPECT_EQ(dialog->result(), 0);
}

TEST_F(SetupDialogTest, ControlsSitAtTheirDialogUnitPositions) {
  open();
  // Pixel positions follow from the dialog's font, so the expected values are derived from that
  // same font.
  const dialogs::DialogUnits du(dialog->font());
  EXPECT_EQ(dialog->size(), QSize(du.x(250), du.y(172)));
  struct Case {
    const char* name;
    int x, y, width, height;
  };
  const Case cases[] = {{"okButton", 180, 10, 60, 14},      {"cancelButton", 180, 30, 60, 14},
                        {"defaultsButton", 180, 50, 60, 14}, {"scanLinesBox", 58, 26, 63, 11},
                        {"stretchBox", 58, 39, 93, 11},      {"gammaBar", 54, 50, 90, 22},
                        {"gammaText", 147, 60, 16, 8},       {"landscapeRadio", 57, 80, 84, 11},
                        {"portraitRadio", 57, 93, 73, 11},   {"musicBox", 58, 138, 63, 12},
                        {"fpsBox", 58, 151, 63, 12}};
  for (const Case& c : cases) {
    auto* widget = control<QWidget>(dialog.get(), c.name);
    EXPECT_EQ(widget->geometry(), du.rect(c.x, c.y, c.width, c.height)) << c.name;
  }
  // For the two lists only the position and width are compared, not the height.
  for (const char* list : {"resolutionList", "syncList"}) {
    auto* widget = control<QWidget>(dialog.get(), list);
    EXPECT_EQ(widget->x(), du.x(57)) << list;
    EXPECT_EQ(widget->width(), du.x(100)) << list;
  }
  EXPECT_EQ(control<QWidget>(dialog.get(), "resolutionList")->y(), du.y(9));
  EXPECT_EQ(control<QWidget>(dialog.get(), "syncList")->y(), du.y(112));
}

// The whole program, from reading the settings file to writing it.
class SetupToolTest : public ::testing::Test {
 protected:
  // Gives the driver one step for each window the tool is expected to open and returns the tool's
  // exit code. The driver has to exist before the tool starts, since the tool's windows are
  // answered from within that call.
  int run(std::vector<test::ModalDriver::Step> steps) {
    test::ModalDriver driver(std::move(steps));
    return dialogs::runSetupTool(platform::classicDisplayModes());
  }
  std::string settingsPath() { return folder.file("zev.ini"); }
  // Gives 0 when there is no file. A save that puts a new file in place of the old one changes the
  // number even if the bytes are the same, which comparing contents would miss.
  ino_t inode() {
    struct stat info;
    return ::stat(settingsPath().c_str(), &info) == 0 ? info.st_ino : 0;
  }

  test::PerUserFolder folder;
};

test::ModalDriver::Step pressInDialog(const char* button,
                                      std::function<void(QWidget*)> before = nullptr) {
  // Captures by value, because the step runs long after this function has returned. The button
  // name is kept as a bare pointer, so it has to be a string literal or something else that lives
  // as long.
  return [button, before](QWidget* dialog) {
    // Fails if another window, such as an error box, turns up where the setup dialog was expected.
    ASSERT_NE(dynamic_cast<SetupDialog*>(dialog), nullptr);
    if (before) before(dialog);
    control<QPushButton>(dialog, button)->click();
  };
}

// The bytes a settings file must hold for this record, made by the encoder so that tests can
// compare whole files.
std::vector<uint8_t> fileBytes(const Settings& settings) {
  std::vector<uint8_t> bytes(SETTINGS_FILE_SIZE);
  encodeSettings(settings, bytes.data());
  return bytes;
}

TEST_F(SetupToolTest, FirstRunWritesTheFileAndASecondRunLeavesItAlone) {
  std::string path = settingsPath();
  ASSERT_FALSE(std::filesystem::exists(path));
  // Only one step is given, because a missing file counts as a first run and brings up no error
  // box.
  EXPECT_EQ(run({pressInDialog("okButton")}), 0);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(test::readBytes(path), fileBytes(defaultSettings()));

  // The stored record equals what the dialog gives back, so OK has nothing to write and the file
  // must stay the same one.
  ino_t first = inode();
  EXPECT_EQ(run({pressInDialog("okButton")}), 0);
  EXPECT_EQ(inode(), first) << "an unchanged record was written again";
}

TEST_F(SetupToolTest, ChangesAreSavedOnlyWithOk) {
  Settings stored = defaultSettings();
  stored.displayWidth = 800;
  stored.displayHeight = 600;
  // Starts from values other than the defaults, so the last check also shows that the mode already
  // stored survives a change to another setting.
  ASSERT_EQ(saveSettings(settingsPath(), stored), 0);
  ino_t original = inode();
  auto tickFps = [](QWidget* dialog) { control<QCheckBox>(dialog, "fpsBox")->click(); };

  EXPECT_EQ(run({pressInDialog("cancelButton", tickFps)}), 0);
  EXPECT_EQ(inode(), original);
  // Closing the window must drop the change just as Cancel does.
  EXPECT_EQ(run({[&](QWidget* dialog) {
              tickFps(dialog);
              dialog->close();
            }}),
            0);
  EXPECT_EQ(inode(), original);
  // Ticked and unticked again is no change.
  EXPECT_EQ(run({pressInDialog("okButton", [&](QWidget* dialog) {
              tickFps(dialog);
              tickFps(dialog);
            })}),
            0);
  EXPECT_EQ(inode(), original);

  EXPECT_EQ(run({pressInDialog("okButton", tickFps)}), 0);
  Settings saved;
  ASSERT_EQ(loadSettings(settingsPath(), saved), 0);
  // Only the frame rate bit may differ from what was stored.
  stored.options |= OPTION_SHOW_FPS;
  EXPECT_EQ(saved, stored);
}

TEST_F(SetupToolTest, ShortFileIsReportedAndReplacedByTheDefaults) {
  std::string path = settingsPath();
  test::writeBytes(path, std::vector<uint8_t>(287, 0x33));
  test::MessageSeen message;
  bool defaultsShown = false;
  // The error box comes before the dialog, so its step stands first. The gamma text is read inside
  // the step, while the label still exists.
  EXPECT_EQ(run({test::acceptMessage(message), pressInDialog("okButton", [&](QWidget* dialog) {
                   defaultsShown = control<QLabel>(dialog, "gammaText")->text() == "1.4";
                 })}),
            0);
  EXPECT_EQ(message.caption, QStringLiteral("Error"));
  EXPECT_EQ(message.text, QStringLiteral("設定ファイルを読み込めません。\n標準の設定を使用します。"));
  EXPECT_EQ(message.detail, QString::fromStdString(path + ": the file ends early or cannot be read"));
  EXPECT_EQ(message.icon, QMessageBox::Critical);
  EXPECT_FALSE(message.hadParent);
  EXPECT_TRUE(defaultsShown);
  // The damaged file gives way to a whole one.
  EXPECT_EQ(test::readBytes(path), fileBytes(defaultSettings()));
}

TEST_F(SetupToolTest, UnreadableFileThatCannotBeReplacedEndsWithMinusOne) {
  // A folder in the file's place can be neither read nor replaced.
  std::filesystem::create_directories(settingsPath());
  test::MessageSeen readMessage;
  test::MessageSeen saveMessage;
  // Three windows in a row: the failed read, the dialog with the defaults, and the failed save.
  // The tool goes on after the first failure and returns -1 only because of the second.
  EXPECT_EQ(run({test::acceptMessage(readMessage), pressInDialog("okButton"),
                 test::acceptMessage(saveMessage)}),
            -1);
  EXPECT_EQ(readMessage.text, QStringLiteral("設定ファイルを読み込めません。\n標準の設定を使用します。"));
  EXPECT_EQ(saveMessage.caption, QStringLiteral("Error"));
  EXPECT_EQ(saveMessage.text, QStringLiteral("設定ファイルの保存に失敗しました。"));
  // The detail must carry the system's own reason, here the text for a path that is a folder,
  // after the file's name.
  EXPECT_EQ(saveMessage.detail, QString::fromStdString(settingsPath() + ": " + std::strerror(EISDIR)));
  EXPECT_EQ(saveMessage.icon, QMessageBox::Critical);
}

// The settings stay where a link puts them, and the link stays a link.
TEST_F(SetupToolTest, ALinkedSettingsFileIsSavedWhereTheLinkLeads) {
  const std::string elsewhere = (folder.base() / "dotfiles.ini").string();
  ASSERT_EQ(saveSettings(elsewhere, defaultSettings()), 0);
  std::filesystem::create_symlink(elsewhere, settingsPath());
  EXPECT_EQ(run({pressInDialog("okButton", [](QWidget* dialog) { control<QCheckBox>(dialog, "fpsBox")->click(); })}),
            0);
  // A save that simply renamed a new file over this path would turn the link into a plain file and
  // leave the old settings at its target.
  EXPECT_TRUE(std::filesystem::is_symlink(settingsPath()));
  Settings saved;
  ASSERT_EQ(loadSettings(elsewhere, saved), 0);
  EXPECT_EQ(saved.options & OPTION_SHOW_FPS, OPTION_SHOW_FPS);
}

// What a killed save left beside the settings is gone once the tool has started.
TEST_F(SetupToolTest, StartUpRemovesWhatAKilledSaveLeft) {
  // The setup tool clears leftovers of the backup file as well as its own. The run ends with
  // Cancel, so the removal cannot be a side effect of saving.
  for (const char* name : {".zev.ini.save-Ab12Cd", ".zev.ee.save-Ab12Cd"}) test::writeBytes(folder.file(name), {1, 2});
  EXPECT_EQ(run({pressInDialog("cancelButton")}), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.file(".zev.ini.save-Ab12Cd")));
  EXPECT_FALSE(std::filesystem::exists(folder.file(".zev.ee.save-Ab12Cd")));
}

TEST_F(SetupToolTest, NoPlaceForTheFileEndsWithMinusOne) {
  // APPDATA names a file, so the maker folder cannot be made in it.
  std::string base = (folder.base() / "not-a-folder").string();
  test::writeBytes(base, {1});
  ::setenv("APPDATA", base.c_str(), 1);
  test::MessageSeen message;
  // A single step is given: the tool reports the error and ends without ever opening the setup
  // dialog.
  EXPECT_EQ(run({test::acceptMessage(message)}), -1);
  EXPECT_EQ(message.caption, QStringLiteral("Error"));
  EXPECT_EQ(message.text, QStringLiteral("設定ファイルを作成できません。"));
  EXPECT_EQ(message.detail, QString::fromStdString("APPDATA names " + base + ", which is not a folder that exists"));
}

TEST(ErrorBox, ShowsTheReasonAsPlainText) {
  test::MessageSeen message;
  // Compared only with null after the box has closed, since the label may be gone by then; its
  // format is read while the box is open.
  QLabel* detailLabel = nullptr;
  {
    test::ModalDriver driver({[&](QWidget* window) {
      for (QLabel* label : window->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("/a/<b>"))) detailLabel = label;
      if (detailLabel) {
        // In a rich text label the <b> in the path would be taken as markup and vanish from the
        // message.
        EXPECT_EQ(detailLabel->textFormat(), Qt::PlainText);
      }
      // acceptMessage returns a step; it is called here directly so that the same window is also
      // recorded and accepted.
      test::acceptMessage(message)(window);
    }});
    dialogs::showErrorBox(QStringLiteral("Error"), QStringLiteral("text"), QStringLiteral("/a/<b>x</b>: no"));
  }
  // The format check is skipped when no label matches, so this makes sure that one was found.
  EXPECT_NE(detailLabel, nullptr);
  EXPECT_EQ(message.detail, QStringLiteral("/a/<b>x</b>: no"));
}

}  // namespace
}  // namespace zev
