/*
 * Drives the ranking dialog in two ways: through the whole rank tool, and as a bare dialog for its
 * layout and closing. Tool tests first put a backup file into a per-user folder, then call a
 * helper that lets the tool open its dialog, copies the visible texts into a plain struct and
 * clicks the close button. Whatever a test wants to do with the live dialog has to happen in a
 * callback during that run; afterwards only the copies are left. Files in the folder carry state
 * from one run to the next within a test, and web addresses opened by the buttons are collected by
 * a URL handler.
 */
#include "tools/rank/rank_dialog.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "files/settings.h"
#include "game/backup_data.h"
#include "game/ranking_password.h"
#include "game/replay_folder.h"
#include "tools/dialogs/dialog_test_support.h"
#include "tools/rank/file_time.h"
#include "tools/rank/rank_tool.h"
#include "tools/setup/dialog_style.h"

namespace zev {
namespace {

using test::control;

// Takes the addresses the dialog hands to the desktop, instead of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Qt calls the handler by its method name through the meta-object, so open has to stay a slot
  // with exactly this name and a QUrl argument.
  UrlCatcher() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
  }
  // URL handlers are registered for the whole process, and all tests share one application, so a
  // handler left behind would still apply to later tests.
  ~UrlCatcher() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  }
  // Addresses in the order they were opened; the tests rely on that order when they index it.
  std::vector<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

// Copies of what the widgets showed, so that a test can check them after the tool has returned.
struct Shown {
  QString title;
  QString password;
  QString record;
  bool readOnly = false;
  QString homeLabel;
  QString replay;
  bool entryOpen = false;
};

class RankToolTest : public ::testing::Test {
 protected:
  // Writes a complete backup file in which row 0 of the score ranking is the given record and the
  // rest stays as clearBackupData made it. The score counts tens of points: 12345 is shown as
  // 123450. A failed ASSERT here leaves only this helper, not the calling test.
  void saveBest(uint32_t score, int16_t level, uint8_t character) {
    BackupData data;
    clearBackupData(data);
    data.scoreRanking[0] = {score, level, character, 0};
    ASSERT_EQ(saveBackupData(folder.file("zev.ee"), data), 0);
  }

  // Runs zevrank, reads what its dialog shows and closes it with the close button.
  int runAndRead(Shown& shown, std::function<void(QWidget*)> more = nullptr) {
    // The step captures locals by reference, which holds because the tool runs inside this
    // function. ASSERT macros need a function returning void, so the dialog check works in this
    // lambda but would not compile in runAndRead itself, which returns int.
    test::ModalDriver driver({[&](QWidget* dialog) {
      ASSERT_NE(dynamic_cast<dialogs::RankDialog*>(dialog), nullptr);
      shown.title = dialog->windowTitle();
      auto* edit = control<QLineEdit>(dialog, "passwordEdit");
      shown.password = edit->text();
      shown.readOnly = edit->isReadOnly();
      shown.record = control<QLabel>(dialog, "recordText")->text();
      shown.homeLabel = control<QPushButton>(dialog, "homeButton")->text();
      shown.replay = control<QLineEdit>(dialog, "replayEdit")->text();
      shown.entryOpen = control<QPushButton>(dialog, "entryButton")->isEnabled();
      // Runs after the texts were copied and before the dialog closes, so clicks made here cannot
      // change what shown holds.
      if (more) more(dialog);
      control<QPushButton>(dialog, "closeButton")->click();
    }});
    return dialogs::runRankTool();
  }

  test::PerUserFolder folder;
};

TEST_F(RankToolTest, ShowsThePasswordAndRecordOfTheBestScore) {
  saveBest(12345, 7, 203);
  Shown shown;
  EXPECT_EQ(runAndRead(shown), 0);
  EXPECT_EQ(shown.title, QStringLiteral("Zevra高得点番付"));
  EXPECT_EQ(shown.record, QStringLiteral("記録： 僕、七区、一二三四五〇点"));
  EXPECT_TRUE(shown.readOnly);
  // Without a settings file the digit comes from the score.
  EXPECT_EQ(shown.password,
            QString::fromStdString(makePassword(12345, 7, 203, startDigitFromScore(12345))));
  EXPECT_EQ(shown.homeLabel, QStringLiteral("http://127.0.0.1:8640/"));
}

// A negative level marks the hidden mode. The record text shows the number without its sign behind
// a different prefix, while the password has to bring back the sign: -12 goes in and -12 is
// decoded.
TEST_F(RankToolTest, HiddenModeRecord) {
  saveBest(500, -12, 216);
  Shown shown;
  EXPECT_EQ(runAndRead(shown), 0);
  EXPECT_EQ(shown.record, QStringLiteral("記録： 儂、枢一二区、五〇〇〇点"));
  DecodedPassword decoded{};
  ASSERT_EQ(decodePassword(shown.password.toStdString(), decoded), 0);
  EXPECT_TRUE(decoded.hidden);
  EXPECT_EQ(decoded.level, -12);
  EXPECT_EQ(decoded.score, 500u);
  EXPECT_EQ(decoded.character, 216);
}

TEST_F(RankToolTest, SettingsFileFixesTheStartDigit) {
  saveBest(12345, 7, 203);
  std::string settingsPath = folder.file("zev.ini");
  ASSERT_EQ(saveSettings(settingsPath, defaultSettings()), 0);
  uint64_t created = 0;
  ASSERT_TRUE(dialogs::fileCreationTime(settingsPath, created));

  // The start digit follows from the file's creation time, which does not change between two runs,
  // so the same record must give the same password twice.
  Shown first;
  Shown second;
  EXPECT_EQ(runAndRead(first), 0);
  EXPECT_EQ(runAndRead(second), 0);
  EXPECT_EQ(first.password, second.password);
  DecodedPassword decoded{};
  ASSERT_EQ(decodePassword(first.password.toStdString(), decoded), 0);
  EXPECT_EQ(decoded.startDigit, startDigitFromFileTime(created));
  // The file time rule always gives an odd digit, the score rule an even one.
  EXPECT_EQ(decoded.startDigit % 2, 1);

  // A settings file that cannot be read counts as none.
  test::writeBytes(settingsPath, std::vector<uint8_t>(100, 0));
  // The 100 zero bytes are fewer than the 287 that the setup tests show to be too short for a
  // settings file. The tool still ends with 0 and goes back to the digit made from the score, as
  // if no file were there.
  Shown fallback;
  EXPECT_EQ(runAndRead(fallback), 0);
  ASSERT_EQ(decodePassword(fallback.password.toStdString(), decoded), 0);
  EXPECT_EQ(decoded.startDigit, startDigitFromScore(12345));
}

TEST_F(RankToolTest, FileTimeIsTheBirthOrModificationTimeInWindowsUnits) {
  std::string path = folder.file("zev.ini");
  test::writeBytes(path, {1, 2, 3});
  uint64_t created = 0;
  ASSERT_TRUE(dialogs::fileCreationTime(path, created));
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Windows file times count steps of 100 nanoseconds, so 10000000 of them make one second. The
  // cast to whole seconds drops the fraction, which can put this value up to a second behind the
  // file's time; the upper bound below allows for that second.
  uint64_t nowWindows =
      windowsFileTime(std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0);
  // Made a moment ago.
  EXPECT_LE(created, nowWindows + 10000000ull);
  // Accepts a file up to 600 seconds old. The allowance is added on the left instead of being
  // subtracted on the right, which keeps the unsigned arithmetic from wrapping.
  EXPECT_GE(created + 600 * 10000000ull, nowWindows);
  EXPECT_FALSE(dialogs::fileCreationTime(folder.file("missing"), created));
}

// A record that fails its check is no record: one flipped byte can make a hidden-mode stage 250
// game that the web ranking would take. The dialog says so instead of making a password.
TEST_F(RankToolTest, DamagedOrUnreadableDataGivesNoPassword) {
  saveBest(12345, 7, 203);
  std::string path = folder.file("zev.ee");
  const std::vector<uint8_t> bytes = test::readBytes(path);
  std::vector<uint8_t> changed = bytes;
  // Flips a single bit and keeps the length, so the file can only be told from a good one by its
  // check value.
  changed[600] ^= 0x40;
  const QString damaged = QStringLiteral("ハイスコアファイルが壊れています。");

  // One way to spoil the file, and the text the dialog must then show in place of a record. A file
  // with bad contents and a path that cannot be read get different texts.
  struct Case {
    const char* what;
    std::function<void()> make;
    QString record;
  };
  // The 8 byte case keeps the best record itself whole and loses what follows, so an intact first
  // row is not enough to get a password.
  const Case cases[] = {
      {"check value mismatch", [&] { test::writeBytes(path, changed); }, damaged},
      {"cut short after row 0", [&] { test::writeBytes(path, {bytes.begin(), bytes.begin() + 8}); }, damaged},
      {"empty", [&] { test::writeBytes(path, {}); }, damaged},
      {"a folder", [&] { std::filesystem::create_directory(path); },
       QStringLiteral("ハイスコアファイルを読み込めません。")},
  };
  for (const Case& c : cases) {
    // Clears whatever the step before left, be it a file or a folder. The folder case could not be
    // made while a file still held the name.
    std::filesystem::remove_all(path);
    c.make();
    Shown shown;
    // Starts as true so that the check below also fails if the callback never ran; the copy in
    // shown starts as false and would not reveal that.
    bool entryOpen = true;
    EXPECT_EQ(runAndRead(shown, [&](QWidget* dialog) {
                entryOpen = control<QPushButton>(dialog, "entryButton")->isEnabled();
              }),
              0)
        << c.what;
    EXPECT_EQ(shown.record, c.record) << c.what;
    EXPECT_EQ(shown.password, QString()) << c.what;
    EXPECT_FALSE(entryOpen) << c.what;
  }
}

// The rankings a fresh game starts with are nobody's record: the web ranking would take one as
// place 1.
TEST_F(RankToolTest, FactoryRecordGivesNoPassword) {
  // Each chosen factory row is saved as the best record in turn. Row 0 gives back an untouched
  // ranking; rows 5 and 9 show that the dialog knows the other factory entries too, wherever they
  // stand.
  BackupData fresh;
  clearBackupData(fresh);
  for (int row : {0, 5, 9}) {
    const RankEntry& factory = fresh.scoreRanking[static_cast<size_t>(row)];
    saveBest(factory.score, factory.level, factory.character);
    Shown shown;
    EXPECT_EQ(runAndRead(shown), 0);
    EXPECT_EQ(shown.record, QStringLiteral("まだあなた自身の記録がありません。")) << row;
    EXPECT_EQ(shown.password, QString()) << row;
    EXPECT_FALSE(shown.entryOpen) << row;
  }
  // One point more is a record of the player's own.
  saveBest(5001, 3, 202);
  Shown own;
  EXPECT_EQ(runAndRead(own), 0);
  EXPECT_FALSE(own.password.isEmpty());
  EXPECT_TRUE(own.entryOpen);
}

// The replay of the best record, found in the replays folder by its name and its header, is named
// in the dialog and in the entry form's address.
TEST_F(RankToolTest, NamesTheReplayOfTheBestRecord) {
  saveBest(12345, 7, 203);
  const std::string replays = (folder.folder() / "replays").string();
  // Keeps a replay and returns the file name that belongs to record and time. With a header given,
  // the file is written with that header's record and then renamed to the name for record, so that
  // name and contents disagree.
  auto keep = [&](ReplayRecord record, int64_t time, std::optional<ReplayRecord> header = std::nullopt) {
    Replay r;
    r.hasRules = true;
    r.record = header.value_or(record);
    std::string name;
    EXPECT_EQ(keepCreditReplay(replays, r, time, &name), 0);
    if (header) std::filesystem::rename(replays + "/" + name, replays + "/" + replayFileName(record, time));
    return replayFileName(record, time);
  };
  // Has to exist before the entry button is clicked, or the desktop would be asked to open the
  // address.
  UrlCatcher catcher;
  // The first run comes before any replay is kept and must show the text for none found.
  Shown none;
  EXPECT_EQ(runAndRead(none), 0);
  EXPECT_EQ(none.replay, QStringLiteral("見つかりません"));

  // Of these five replays only the one at time 4000 may be chosen. The others each fail in one
  // point: level, character, the score in the header, or the second flag. The last is the newest,
  // so picking by time alone would give the wrong file.
  keep({true, false, 12345, -7, 203}, 1000);                        // the hidden mode's
  keep({true, false, 12345, 7, 204}, 2000);                         // another character's
  keep({true, false, 12345, 7, 203}, 3000, ReplayRecord{true, false, 999, 7, 203});  // named for it only
  const std::string older = keep({true, true, 12345, 7, 203}, 4000);
  keep({true, false, 12345, 7, 203}, 5000);  // newer, but it entered no ranking
  Shown shown;
  EXPECT_EQ(runAndRead(shown, [](QWidget* dialog) { control<QPushButton>(dialog, "entryButton")->click(); }), 0);
  EXPECT_EQ(shown.replay, QString::fromStdString(older));
  // Stops the test before the element is read if the click opened nothing.
  ASSERT_EQ(catcher.urls.size(), 1u);
  EXPECT_EQ(catcher.urls[0].toString(QUrl::FullyEncoded),
            QStringLiteral("http://127.0.0.1:8640/hiscore_enter.shtml?") + shown.password + "&replay=" +
                QString::fromStdString(older));
}

// The leftover carries the backup file's name with a dot before it and .save- plus six characters
// after it.
TEST_F(RankToolTest, StartUpRemovesWhatAKilledSaveLeft) {
  saveBest(12345, 7, 203);
  test::writeBytes(folder.file(".zev.ee.save-x0Y1z2"), {1});
  Shown shown;
  EXPECT_EQ(runAndRead(shown), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.file(".zev.ee.save-x0Y1z2")));
}

TEST_F(RankToolTest, MissingBackupFileEndsWithOne) {
  test::MessageSeen message;
  // Assigned inside the block, so that the driver is gone before the result and the message are
  // checked.
  int code;
  {
    test::ModalDriver driver({test::acceptMessage(message)});
    code = dialogs::runRankTool();
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(message.caption, QStringLiteral("Zevra高得点番付"));
  EXPECT_EQ(message.text, QStringLiteral("Zevraハイスコアファイルが見つかりません。\n"
                                         "Zevraを遊んでからお試しください。"));
  EXPECT_EQ(message.icon, QMessageBox::Critical);
  EXPECT_FALSE(message.hadParent);
}

// The clicks follow the button list, so urls holds the entry form, the table and the home page in
// that order. All three work in one run, which means that none of them closes the dialog. No
// replay was kept here, so the entry address ends with the password.
TEST_F(RankToolTest, ButtonsOpenTheRankingPages) {
  saveBest(12345, 7, 203);
  UrlCatcher catcher;
  Shown shown;
  EXPECT_EQ(runAndRead(shown,
                       [](QWidget* dialog) {
                         for (const char* button : {"entryButton", "tableButton", "homeButton"}) {
                           control<QPushButton>(dialog, button)->click();
                         }
                       }),
            0);
  ASSERT_EQ(catcher.urls.size(), 3u);
  EXPECT_EQ(catcher.urls[0].toString(),
            QStringLiteral("http://127.0.0.1:8640/hiscore_enter.shtml?") + shown.password);
  EXPECT_EQ(catcher.urls[1].toString(), QStringLiteral("http://127.0.0.1:8640/hiscore.shtml"));
  EXPECT_EQ(catcher.urls[2].toString(), QStringLiteral("http://127.0.0.1:8640/"));
}

// Unescaped, the # would cut the text off as a fragment and the & would start a second parameter.
TEST(RankDialogTest, EntryAddressCarriesOnlyThePassword) {
  // Whatever the text, it stays inside the query.
  QUrl url = dialogs::rankingEntryUrl(QStringLiteral("AB#C&D /x?y"));
  EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(url.path(), QStringLiteral("/hiscore_enter.shtml"));
  EXPECT_EQ(url.fragment(), QString());
  EXPECT_EQ(url.query(QUrl::FullyEncoded), QStringLiteral("AB%23C%26D%20%2Fx%3Fy"));
}

TEST(RankDialogTest, ControlsSitAtTheirDialogUnitPositions) {
  dialogs::RankDialog dialog(QStringLiteral("1234-5678-9ABC-DEFG"), QStringLiteral("記録"));
  // Dialog units depend on the font, so the expected pixels are worked out from the dialog's own
  // font and not written as fixed numbers.
  const dialogs::DialogUnits du(dialog.font());
  EXPECT_EQ(dialog.size(), QSize(du.x(200), du.y(186)));
  struct Case {
    const char* name;
    int x, y, width, height;
  };
  // All positions count from the dialog's corner. QWidget::geometry is relative to the parent, so
  // the edit at 20, 23 must not be a child of the group at 10, 8; as a child placed at the same
  // spot it would report 10, 15.
  const Case cases[] = {{"passwordGroup", 10, 8, 180, 54}, {"passwordEdit", 20, 23, 160, 14},
                        {"recordText", 20, 45, 160, 8},    {"noteText", 12, 70, 176, 16},
                        {"buttonFrame", 10, 88, 180, 30},  {"entryButton", 20, 98, 90, 14},
                        {"tableButton", 120, 98, 60, 14},  {"homeButton", 10, 127, 60, 14},
                        {"closeButton", 130, 127, 60, 14}, {"replayLabel", 10, 150, 30, 8},
                        {"replayEdit", 40, 147, 150, 14},  {"folderButton", 130, 165, 60, 14}};
  for (const Case& c : cases) {
    auto* widget = control<QWidget>(&dialog, c.name);
    EXPECT_EQ(widget->geometry(), du.rect(c.x, c.y, c.width, c.height)) << c.name;
  }
  EXPECT_EQ(control<QGroupBox>(&dialog, "passwordGroup")->title(),
            QStringLiteral("あなたの番付登録用パスワード"));
  EXPECT_EQ(control<QLabel>(&dialog, "noteText")->text(),
            QStringLiteral("上記パスワードを使うと、あなたの記録をZevraホームページの\n"
                           "「高得点番付表」に掲載できます。"));
  EXPECT_EQ(control<QPushButton>(&dialog, "entryButton")->text(),
            QStringLiteral("番付登録フォームを開く"));
  EXPECT_EQ(control<QPushButton>(&dialog, "tableButton")->text(), QStringLiteral("番付表を見る"));
  EXPECT_EQ(control<QPushButton>(&dialog, "closeButton")->text(), QStringLiteral("閉じる"));
  EXPECT_TRUE(control<QPushButton>(&dialog, "closeButton")->isDefault());
  // Every text fits its control.
  for (QWidget* widget : dialog.findChildren<QWidget*>()) {
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget)) {
      EXPECT_LE(widget->sizeHint().width(), widget->width())
          << widget->objectName().toStdString();
    }
  }
}

// QWidget::close takes the same path as the window's close box. The dialog is only shown, not
// executed, so no modal driver is needed.
TEST(RankDialogTest, CloseBoxEndsTheDialog) {
  dialogs::RankDialog dialog(QStringLiteral("1234-5678-9ABC-DEFG"), QStringLiteral("記録"));
  dialog.show();
  dialog.close();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace zev

#include "rank_dialog_test.moc"
