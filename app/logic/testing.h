// Test doubles for the application logic: a main queue the test drains by hand, one hand-back at
// a time and in order, and views and desktop that record what the logic asked of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/logic/dispatcher.h"
#include "app/logic/presentation.h"
#include "app/platform/main_queue.h"

namespace druvo::app::testing {

// Installed as the platform's main queue for its lifetime.
class TestMainQueue : public platform::MainQueue {
 public:
  TestMainQueue() { platform::set_main_queue(this); }
  ~TestMainQueue() override { platform::set_main_queue(nullptr); }
  TestMainQueue(const TestMainQueue&) = delete;
  TestMainQueue& operator=(const TestMainQueue&) = delete;

  void post(std::function<void()> fn) override {
    // Notified under the lock: once the test has taken this item, the poster no longer touches
    // the queue, so the test may end and destroy it.
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
    ++posted_;
    cv_.notify_all();
  }

  std::size_t pending() const {
    std::lock_guard lock(mu_);
    return queue_.size();
  }
  std::size_t posted() const {
    std::lock_guard lock(mu_);
    return posted_;
  }

  // Runs the next queued function, waiting for a background thread to queue one when there is
  // none yet. False when nothing arrived within `patience` (a hung pipeline fails, not blocks).
  bool run_one(std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      if (!cv_.wait_for(lock, patience, [&] { return !queue_.empty(); })) return false;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    return true;
  }

  // Runs queued functions one at a time until `done` holds.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(60)) {
    while (!done())
      if (!run_one(patience)) return false;
    return true;
  }

  // Runs what is queued now, and what those functions queue in turn, without waiting.
  void run_ready() {
    while (pending() > 0) run_one(std::chrono::milliseconds(0));
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t posted_ = 0;
};

// Views and desktop in one object: every call is logged by name, answers are set by the test.
class Recorder : public Presentation, public Desktop {
 public:
  // Answers.
  bool open = false;
  bool pointer = false;  // the pointer rests on the page
  bool patches = true;  // whether live patches succeed
  double lifts = 0;
  bool sweep_goes_on = true;
  bool reduced_motion = false;
  bool reveal_works = true;
  std::optional<std::filesystem::path> folder;
  bool login_enabled = false;
  std::optional<std::string> login_error;
  bool updater = false;
  bool auto_checks = false;

  // What happened.
  std::vector<std::string> log;
  std::vector<std::vector<std::size_t>> arrived;
  std::vector<std::string> revealed;
  std::vector<std::pair<std::string, std::string>> alerts;
  // Questions asked (message, informative, confirming button), and the answer to give.
  struct Question {
    std::string message, informative, accept;
  };
  std::vector<Question> questions;
  bool confirms = true;

  std::size_t count(const std::string& call) const {
    std::size_t n = 0;
    for (const auto& c : log) n += c == call;
    return n;
  }
  void clear_log() { log.clear(); }
  // Presentation.
  void refresh() override { log.push_back("refresh"); }
  bool is_open() override { return open; }
  bool pointer_on_page() override { return pointer; }
  // Logged as "sizes_changed", "selection_changed" and so on; a view that cannot patch builds its
  // page again.
  void changed(Change what, const std::vector<std::size_t>& indices) override {
    log.push_back(std::string(change_name(what)) + "_changed");
    if (what == Change::Sizes) arrived.push_back(indices);
    if (!patches) log.push_back("refresh");
  }
  double lifts_left() override { return lifts; }
  void status_refresh() override { log.push_back("status_refresh"); }
  bool advance_discovery_sweep() override {
    log.push_back("advance_sweep");
    return sweep_goes_on;
  }
  void stop_discovery_sweep() override { log.push_back("stop_sweep"); }
  void reset_scroll() override { log.push_back("reset_scroll"); }
  void toggle_popover() override { log.push_back("toggle_popover"); }
  void show_status_menu() override { log.push_back("show_status_menu"); }
  void open_window() override { log.push_back("open_window"); }

  // Desktop.
  bool reduce_motion() override { return reduced_motion; }
  bool reveal(const std::string& path) override {
    revealed.push_back(path);
    return reveal_works;
  }
  std::optional<std::filesystem::path> choose_folder(const std::vector<std::filesystem::path>&) override {
    log.push_back("choose_folder");
    return folder;
  }
  std::optional<std::filesystem::path> choose_excluded_folder(const std::vector<std::string>&) override {
    log.push_back("choose_excluded_folder");
    return folder;
  }
  void alert(const std::string& message, const std::string& informative) override {
    alerts.emplace_back(message, informative);
  }
  bool confirm(const std::string& message, const std::string& informative, const std::string& accept) override {
    questions.push_back({message, informative, accept});
    return confirms;
  }
  void quit() override { log.push_back("quit"); }
  bool login_item_enabled() override { return login_enabled; }
  std::optional<std::string> set_login_item(bool enabled) override {
    if (login_error) return login_error;
    login_enabled = enabled;
    return std::nullopt;
  }
  bool has_updater() override { return updater; }
  bool automatic_update_checks() override { return auto_checks; }
  void set_automatic_update_checks(bool on) override { auto_checks = on; }
  void check_for_updates_now() override { log.push_back("check_now"); }
};

}  // namespace druvo::app::testing
