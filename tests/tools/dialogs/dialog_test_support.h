#pragma once
// Helpers for driving the dialog tools the way a user would: an application on Qt's offscreen
// platform, a per-user folder of our own, and a driver that acts on each modal window as it
// opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace zev::test {

// A scratch folder as APPDATA for one test, so that the tools find their files there.
class PerUserFolder {
 public:
  PerUserFolder() : appData_("APPDATA", base_.path().c_str()) {}
  const std::filesystem::path& base() const { return base_.path(); }
  std::filesystem::path folder() const { return base_.path() / "vaskel"; }
  // The path of a file in the maker folder, which is made when missing.
  std::string file(const char* name) const {
    std::filesystem::create_directories(folder());
    return (folder() / name).string();
  }

 private:
  TempDir base_;
  ScopedEnv appData_;
};

// Acts on the modal windows a tool opens, one step per window, in order. A window that a step
// leaves open, or one that no step expects, is rejected so that the tool never hangs a test.
class ModalDriver {
 public:
  using Step = std::function<void(QWidget*)>;

  explicit ModalDriver(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
  }
  ~ModalDriver() { EXPECT_TRUE(steps_.empty()) << steps_.size() << " window(s) never opened"; }

  int windowsSeen() const { return seen_; }

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == handled_) {
      if (modal && ++waited_ > 400) {
        ADD_FAILURE() << "a step left its window open";
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      }
      return;
    }
    handled_ = modal;
    waited_ = 0;
    ++seen_;
    if (steps_.empty()) {
      ADD_FAILURE() << "unexpected window: " << modal->windowTitle().toStdString();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      return;
    }
    Step step = steps_.front();
    steps_.pop_front();
    step(modal);
  }

  std::deque<Step> steps_;
  QTimer timer_;
  QPointer<QWidget> handled_;
  int waited_ = 0;
  int seen_ = 0;
};

// What a message box showed.
struct MessageSeen {
  QString caption;
  QString text;
  QString detail;  // the line under the text that says why
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool hadParent = true;
};

inline ModalDriver::Step acceptMessage(MessageSeen& seen) {
  return [&seen](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr) << "expected a message box, got " << window->metaObject()->className();
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.detail = box->informativeText();
    seen.icon = box->icon();
    seen.hadParent = box->parentWidget() != nullptr;
    box->accept();
  };
}

template <typename T>
T* control(QWidget* dialog, const char* name) {
  T* found = dialog->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

}  // namespace zev::test
