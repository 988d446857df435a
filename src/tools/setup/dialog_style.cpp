#include "tools/setup/dialog_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace zev::dialogs {

namespace {
constexpr const char* DIALOG_FONT_FAMILY = "MS UI Gothic";
constexpr int DIALOG_FONT_POINTS = 9;
constexpr int SMALLEST_FITTED_PIXELS = 8;
}  // namespace

void installDialogFont() {
  // Used only when the family itself is not installed. Fonts with proportional kana come
  // first: their text runs as wide as the family's own, so the dialog layouts hold it.
  QFont::insertSubstitutions(DIALOG_FONT_FAMILY,
                             {"IPAPGothic", "Noto Sans CJK JP", "Noto Sans JP", "IPAGothic",
                              "VL PGothic", "TakaoPGothic", "Droid Sans Fallback"});
  QApplication::setFont(dialogFont());
}

Qt::WindowFlags dialogWindowFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
         Qt::MSWindowsFixedSizeDialogHint;
}

QFont dialogFont() {
  QFont font(DIALOG_FONT_FAMILY, DIALOG_FONT_POINTS);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  // The average width of the 52 Latin letters, rounded, and the full character height.
  int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseWidth_ = (letters / 26 + 1) / 2;
  baseHeight_ = metrics.height();
  if (baseWidth_ < 1) baseWidth_ = 1;
  if (baseHeight_ < 1) baseHeight_ = 1;
}

int DialogUnits::x(int units) const { return (units * baseWidth_ + 2) / 4; }
int DialogUnits::y(int units) const { return (units * baseHeight_ + 4) / 8; }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  return QRect(x(left), y(top), x(width), y(height));
}

void fitTexts(QWidget* dialog) {
  const auto controls = dialog->findChildren<QWidget*>();
  for (QWidget* control : controls) {
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (!label && !button) continue;
    QFont font = control->font();
    int pixels = QFontInfo(font).pixelSize();
    while (control->sizeHint().width() > control->width() && pixels > SMALLEST_FITTED_PIXELS) {
      font.setPixelSize(--pixels);
      control->setFont(font);
    }
    // Past the smallest readable size the one-line texts are shortened, the whole text going
    // into the tool tip.
    int excess = control->sizeHint().width() - control->width();
    QString text = label ? label->text() : button->text();
    if (excess <= 0 || text.contains(QLatin1Char('\n'))) continue;
    QFontMetrics metrics(font);
    QString shortened = metrics.elidedText(text, Qt::ElideRight, metrics.horizontalAdvance(text) - excess);
    control->setToolTip(text);
    if (label) {
      label->setText(shortened);
    } else {
      button->setText(shortened);
    }
  }
}

void showErrorBox(const QString& caption, const QString& text, const QString& detail) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  if (!detail.isEmpty()) {
    box.setInformativeText(detail);
    // Paths and system texts are never markup; the box guesses for its second line.
    for (QLabel* label : box.findChildren<QLabel*>())
      if (label->text() == detail) label->setTextFormat(Qt::PlainText);
  }
  box.exec();
}

void nameControl(QWidget* control, const char* name, int id) {
  control->setObjectName(QString::fromLatin1(name));
  control->setProperty("controlId", id);
}

}  // namespace zev::dialogs
