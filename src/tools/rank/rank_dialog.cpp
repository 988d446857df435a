/*
 * Builds the ranking dialog and the web addresses its buttons open. Addresses come from the
 * build's configuration: webAddress checks them, sitePage joins a page to the site, and
 * rankingEntryUrl adds the password and the replay's name as a query. An address that fails the
 * check travels on as an empty QUrl, which openInBrowser ignores. The constructor lays out all
 * controls at fixed places and connects the buttons; the caller supplies the texts, and nothing
 * here reads the records.
 */
#include "tools/rank/rank_dialog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "build_info.h"
#include "tools/setup/dialog_style.h"

namespace zev::dialogs {
namespace {

// Width and height are in dialog units, which DialogUnits turns into pixels from the dialog's
// font, so the font has to be set before the sizes are worked out.
constexpr int DIALOG_WIDTH = 200;
// The replay's rows go below the password's controls.
constexpr int DIALOG_HEIGHT = 186;

// Only a plain web address is handed to the browser.
QUrl webAddress(const char* address) {
  QUrl url(QString::fromUtf8(address), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("http") &&
                         url.scheme() != QLatin1String("https")) || url.host().isEmpty()) {
    return QUrl();
  }
  return url;
}

QUrl sitePage(const char* page) {
  QUrl url = webAddress(RANKING_SITE);
  if (url.isEmpty()) return url;
  // All slashes at the end go, so a path of "/rank//" becomes "/rank". The page is then appended
  // as it stands, with no separator added.
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QLatin1String(page));
  // A query or fragment in the configured address belongs to the site's own page and must not
  // carry over to this one.
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

void openInBrowser(const QUrl& url) {
  // A failure to start the browser is not reported, as a shell open never was.
  if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace

QUrl rankingEntryUrl(const QString& password, const QString& replayFile) {
  QUrl url = sitePage(RANKING_ENTRY_PAGE);
  if (url.isEmpty()) return url;
  // The password leads the query; percent-encoding keeps each part from ever being more than itself.
  QString query = QString::fromLatin1(QUrl::toPercentEncoding(password, "-"));
  if (!replayFile.isEmpty()) query += QLatin1String("&replay=") + QString::fromLatin1(QUrl::toPercentEncoding(replayFile, "-_."));
  url.setQuery(query, QUrl::StrictMode);
  return url;
}

QUrl rankingTableUrl() { return sitePage(RANKING_TABLE_PAGE); }

QUrl homePageUrl() { return webAddress(HOME_PAGE); }

// Every control is created with the dialog as its parent, which deletes it, so none is kept in a
// field. The password and the replay's name are kept because the entry button needs them after the
// constructor has returned.
RankDialog::RankDialog(const QString& password, const QString& recordText, const QString& replayFile,
                       const QString& replayFolder, QWidget* parent)
    : QDialog(parent), password_(password), replayFile_(replayFile) {
  setWindowTitle(QStringLiteral("Zevra高得点番付"));
  setWindowFlags(dialogWindowFlags());
  setFont(dialogFont());
  const DialogUnits du(font());
  setFixedSize(du.x(DIALOG_WIDTH), du.y(DIALOG_HEIGHT));

  // The frames come first so that the controls inside them lie on top.
  auto* passwordGroup = new QGroupBox(QStringLiteral("あなたの番付登録用パスワード"), this);
  nameControl(passwordGroup, "passwordGroup", 7);
  passwordGroup->setGeometry(du.rect(10, 8, 180, 54));
  auto* buttonFrame = new QGroupBox(this);
  nameControl(buttonFrame, "buttonFrame", 8);
  buttonFrame->setGeometry(du.rect(10, 88, 180, 30));

  auto* passwordEdit = new QLineEdit(password, this);
  nameControl(passwordEdit, "passwordEdit", 1);
  passwordEdit->setReadOnly(true);
  passwordEdit->setGeometry(du.rect(20, 23, 160, 14));

  auto* record = new QLabel(recordText, this);
  nameControl(record, "recordText", 6);
  // Plain text stops Qt from guessing that a string containing tags is rich text and rendering it.
  record->setTextFormat(Qt::PlainText);
  record->setGeometry(du.rect(20, 45, 160, 8));

  auto* note = new QLabel(
      QStringLiteral("上記パスワードを使うと、あなたの記録をZevraホームページの\n"
                     "「高得点番付表」に掲載できます。"),
      this);
  nameControl(note, "noteText", 8);
  note->setTextFormat(Qt::PlainText);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  note->setGeometry(du.rect(12, 70, 176, 16));

  auto* entryButton = new QPushButton(QStringLiteral("番付登録フォームを開く"), this);
  nameControl(entryButton, "entryButton", 3);
  entryButton->setGeometry(du.rect(20, 98, 90, 14));
  auto* tableButton = new QPushButton(QStringLiteral("番付表を見る"), this);
  nameControl(tableButton, "tableButton", 4);
  tableButton->setGeometry(du.rect(120, 98, 60, 14));
  // The label is the address itself; a "&" in it is no shortcut.
  auto* homeButton = new QPushButton(QString::fromUtf8(HOME_PAGE).replace(
                                         QLatin1Char('&'), QLatin1String("&&")),
                                     this);
  nameControl(homeButton, "homeButton", 5);
  homeButton->setGeometry(du.rect(10, 127, 60, 14));
  auto* replayLabel = new QLabel(QStringLiteral("リプレイ"), this);
  nameControl(replayLabel, "replayLabel", 9);
  replayLabel->setTextFormat(Qt::PlainText);
  replayLabel->setGeometry(du.rect(10, 150, 30, 8));
  // Shows a "not found" text when there is no replay. That text stays in the field only;
  // replayFile_ remains empty, so the entry address gets no replay part.
  auto* replayEdit = new QLineEdit(replayFile.isEmpty() ? QStringLiteral("見つかりません") : replayFile, this);
  nameControl(replayEdit, "replayEdit", 10);
  replayEdit->setReadOnly(true);
  replayEdit->setGeometry(du.rect(40, 147, 150, 14));
  // Shows the beginning of a name too long for the field, not its end.
  replayEdit->setCursorPosition(0);
  if (!replayFile.isEmpty()) replayEdit->setToolTip(replayFolder + QLatin1Char('/') + replayFile);
  auto* folderButton = new QPushButton(QStringLiteral("フォルダを開く"), this);
  nameControl(folderButton, "folderButton", 11);
  folderButton->setGeometry(du.rect(130, 165, 60, 14));
  // Needs a folder that exists when the dialog opens; a path alone is not enough, as the folder
  // may not have been made yet.
  folderButton->setEnabled(!replayFolder.isEmpty() && QFileInfo(replayFolder).isDir());
  auto* closeButton = new QPushButton(QStringLiteral("閉じる"), this);
  nameControl(closeButton, "closeButton", 2);
  closeButton->setGeometry(du.rect(130, 127, 60, 14));
  // Enter closes the dialog unless another button has the focus.
  closeButton->setDefault(true);
  // The password is the first control that takes the keyboard, ready to be copied.
  passwordEdit->setFocus();
  passwordEdit->selectAll();

  // An empty password means there is no record to enter. The table and home page buttons stay
  // usable.
  entryButton->setEnabled(!password_.isEmpty());
  connect(entryButton, &QPushButton::clicked, this, [this] { openInBrowser(rankingEntryUrl(password_, replayFile_)); });
  // The folder is captured by copy, since the constructor's parameter may be gone by the time of
  // the click.
  connect(folderButton, &QPushButton::clicked, this,
          [replayFolder] { QDesktopServices::openUrl(QUrl::fromLocalFile(replayFolder)); });
  connect(tableButton, &QPushButton::clicked, this, [] { openInBrowser(rankingTableUrl()); });
  connect(homeButton, &QPushButton::clicked, this, [] { openInBrowser(homePageUrl()); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
  fitTexts(this);
}

}  // namespace zev::dialogs
