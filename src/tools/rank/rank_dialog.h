#pragma once
// The ranking password dialog: the password, the record it stands for, and buttons that open
// the ranking entry form, the ranking table and the maker's home page in the browser.

#include <QDialog>
#include <QString>
#include <QUrl>

namespace zev::dialogs {

// The pages the buttons open; an invalid QUrl when the configured address is not http(s).
QUrl rankingEntryUrl(const QString& password);
QUrl rankingTableUrl();
QUrl homePageUrl();

class RankDialog : public QDialog {
 public:
  // Without a password the record line says why there is none, and the entry form stays shut.
  RankDialog(const QString& password, const QString& recordText, QWidget* parent = nullptr);

 private:
  QString password_;
};

}  // namespace zev::dialogs
