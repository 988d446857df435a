#pragma once
// The ranking password dialog: the password, the record it stands for, the replay of that game
// (which the entry form asks for beside the password), and buttons that open the ranking entry
// form, the ranking table, the maker's home page and the replays folder.

#include <QDialog>
#include <QString>
#include <QUrl>

namespace zev::dialogs {

// The pages the buttons open; an invalid QUrl when the configured address is not http(s). The
// entry form's address names the replay's file too, when there is one, so that the page can say
// which file to choose.
QUrl rankingEntryUrl(const QString& password, const QString& replayFile = QString());
QUrl rankingTableUrl();
QUrl homePageUrl();

class RankDialog : public QDialog {
 public:
  // Without a password the record line says why there is none, and the entry form stays shut.
  // replayFile is the name of the record's replay in replayFolder, or empty when none was found.
  RankDialog(const QString& password, const QString& recordText, const QString& replayFile = QString(),
             const QString& replayFolder = QString(), QWidget* parent = nullptr);

 private:
  QString password_;
  QString replayFile_;
};

}  // namespace zev::dialogs
