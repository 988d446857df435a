#pragma once
// What the two dialog tools share: the dialog font with its Japanese fallbacks, the conversion
// of dialog units (a quarter of the font's average character width across, an eighth of its
// height down) into pixels, and the error message box.

#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

namespace zev::dialogs {

// Makes "MS UI Gothic" fall back to an installed Japanese font and sets it as the application
// font, so that message boxes speak the same script. Call once after creating the application.
void installDialogFont();

// A fixed-size dialog window with a caption and a close box, nothing else.
Qt::WindowFlags dialogWindowFlags();

// "MS UI Gothic", 9 points.
QFont dialogFont();

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  int x(int units) const;
  int y(int units) const;
  QRect rect(int x, int y, int width, int height) const;
  int baseWidth() const { return baseWidth_; }
  int baseHeight() const { return baseHeight_; }

 private:
  int baseWidth_;
  int baseHeight_;
};

// Fallback fonts can be wider than the one the layout was made for. A control whose text would
// be cut off by its box gets a smaller font, a pixel at a time, until the text fits (or the
// font reaches a size that stays readable).
void fitTexts(QWidget* dialog);

// A modal message box with the error icon and no owner window; detail, when given, is a second
// line of smaller text that says why.
void showErrorBox(const QString& caption, const QString& text, const QString& detail = QString());

// Object names tell a dialog's controls apart; the numeric id goes along as a property.
void nameControl(QWidget* control, const char* name, int id);

}  // namespace zev::dialogs
