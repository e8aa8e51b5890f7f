/*
 * Runs the interactive clean from its command line down to the removal, with the pipeline replaced
 * by a fake. `FakePicker` offers made-up targets, reports their sizes, records what was to be
 * removed, and opens a terminal that plays back scripted keys or answers questions from a list. A
 * test sets these up, calls `run` with the arguments, then checks the status, the output and the
 * recorded removals. Measuring may run on its own thread, so the keys wait until the `reported`
 * and `to_report` counters agree.
 */
#include "cli/pick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <sstream>

#include "cli/commands.h"

namespace druvo::cli {
namespace {

// A fixed present in seconds, from which ages are counted back in whole days, so that a printed
// age such as `40d` does not depend on the real clock.
constexpr std::int64_t NOW = 2'000'000'000;
constexpr std::int64_t DAY = 86400;

using K = PickerKey::Kind;

// A terminal that answers a script of keys and keeps every screen it was given.
// Keys are held back until `ready` says so (every size has arrived), so that what each key
// meets does not depend on how fast the measuring thread is.
class ScriptedTerminal : public PickerTerminal {
 public:
  // The keys and screens stay with the caller and are held by reference: the picker destroys its
  // terminal before it removes anything, and the tests read the screens after that.
  ScriptedTerminal(std::deque<PickerKey>& keys, std::vector<std::vector<ScreenLine>>& screens,
                   std::function<bool()> ready)
      : keys_(keys), screens_(screens), ready_(std::move(ready)) {}
  std::pair<std::size_t, std::size_t> size() override { return {80, 24}; }
  void paint(const std::vector<ScreenLine>& lines) override { screens_.push_back(lines); }
  // The waiting time asked for is ignored. Returning nothing stands for a wait that ran out, after
  // which the picker's loop takes what arrived and draws again.
  std::optional<PickerKey> key(int) override {
    if (!ready_()) {
      // A short pause, so that the loop does not spin while the measuring thread works.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return std::nullopt;
    }
    // One more frame first: the picker takes what arrived at the start of a frame, and the last
    // size may have come after that.
    if (!primed_) {
      primed_ = true;
      return std::nullopt;
    }
    // A script that runs out leaves the picker, so that a wrong script ends instead of hanging.
    if (keys_.empty()) return PickerKey::of('q');
    PickerKey k = keys_.front();
    keys_.pop_front();
    return k;
  }
  bool unicode() const override { return true; }

 private:
  std::deque<PickerKey>& keys_;
  std::vector<std::vector<ScreenLine>>& screens_;
  std::function<bool()> ready_;
  bool primed_ = false;
};

// What discovery and measurement will say about one folder. `size` and `holds_repository` reach
// the picker only through the measurement, as in a real run.
struct Target {
  const char* path;
  TargetKind kind;
  std::uint64_t size;
  std::int64_t days_old;
  bool holds_repository = false;
};

// A pipeline over constructed targets whose measurement and removal are recorded, and a terminal
// typed into by a script.
struct FakePicker {
  Config config;
  std::vector<Target> targets;
  std::deque<PickerKey> keys;
  std::vector<std::vector<ScreenLine>> screens;
  bool terminal = true;
  std::string terminal_refusal;  // non-empty: the terminal cannot be opened
  bool by_lines = false;         // with a refusal: the terminal takes questions line by line
  std::deque<std::string> answers;
  std::vector<std::string> questions;
  std::vector<std::vector<TargetDir>> removed;
  bool discovered = false;
  std::function<CleanLockOutcome()> lock;
  // Atomic because the measuring thread raises them while the picker's thread compares them.
  std::atomic<std::size_t> reported{0}, to_report{0};

  // The functions set here capture `this`, so the `FakePicker` must stay in place for as long as
  // the pipeline is used.
  Pipeline pipeline() {
    Pipeline p;
    p.load_config = [this] { return LoadedConfig{config, ConfigSource::File, "/home/u/.config/druvo/config.toml", ""}; };
    // Without a home folder, `cmd_pick` does not look up the free disk space, which would differ
    // from one machine to the next.
    p.home = [] { return std::optional<std::filesystem::path>(); };
    p.discover = [this](const Config& c) {
      discovered = true;
      Discovery d;
      for (const Target& t : targets) {
        // The size is left at its default here, so a right total in the output proves that the
        // measured sizes reached the list.
        TargetDir dir{.path = t.path, .modified = {NOW - t.days_old * DAY, 0}, .kind = t.kind};
        if (c.scans(dir.group())) d.targets.push_back(dir);
      }
      return d;
    };
    p.size_each = [this](const std::vector<TargetDir>& found, const SizeCallback& report, const std::atomic<bool>&) {
      // Set before the first report, so that the two counters cannot agree while sizes are still
      // to come.
      to_report = found.size();
      // Targets are matched by path, so the paths must differ: a repeated one would be reported
      // more than once per folder, `reported` would run past `to_report`, and the keys could be
      // held back for good.
      for (std::size_t i = 0; i < found.size(); ++i)
        for (const Target& t : targets)
          if (found[i].path == t.path) {
            std::optional<std::filesystem::path> repo;
            if (t.holds_repository) repo = found[i].path / "vendored";
            report(i, t.size, Timestamp{NOW - t.days_old * DAY, 0}, 0, repo);
            // Raised only once `report` has returned: when the count is complete, every size is
            // already waiting for the picker to take it.
            ++reported;
          }
    };
    // Records the whole batch and calls each folder removed. The second look and the request to
    // stop are ignored, so these tests do not cover them.
    p.remove_each = [this](const std::vector<TargetDir>& chosen, const SecondLook&,
                           const std::function<void(std::size_t)>&, const std::function<void(std::size_t, Removal)>& done,
                           const std::function<bool()>&) {
      removed.push_back(chosen);
      for (std::size_t i = 0; i < chosen.size(); ++i) done(i, Removed{});
    };
    p.on_terminal = [this] { return terminal; };
    p.open_terminal = [this]() -> std::variant<std::unique_ptr<PickerTerminal>, NoScreen> {
      if (!terminal_refusal.empty()) return NoScreen{terminal_refusal, by_lines};
      // Both counters are 0 until measuring begins, so their being equal is not enough: `to_report
      // > 0` tells "all arrived" from "not started".
      return std::make_unique<ScriptedTerminal>(keys, screens, [this] { return discovered && reported == to_report && to_report > 0; });
    };
    p.ask = [this](const std::string& question, const std::function<bool()>&) -> std::optional<std::string> {
      questions.push_back(question);
      // Running out of answers acts like a user who leaves, which ends the questions instead of
      // repeating them.
      if (answers.empty()) return std::nullopt;
      std::string a = answers.front();
      answers.pop_front();
      return a;
    };
    p.now = [] { return Timestamp{NOW, 0}; };
    if (lock) p.lock_removal = lock;
    return p;
  }

  struct Run {
    int status;
    std::string out, err;
  };
  // The counters are reset because those of an earlier run would agree at once and let keys
  // through before this run's sizes are in. The keys, screens, answers, questions and removals are
  // not reset, so a test that runs twice clears those it checks.
  Run run(std::vector<std::string> args) {
    discovered = false;
    reported = 0;
    to_report = 0;
    std::ostringstream out, err;
    int status = druvo::cli::run(args, pipeline(), out, err);
    return {status, out.str(), err.str()};
  }

  std::vector<std::string> removed_paths() const {
    std::vector<std::string> out;
    for (const auto& batch : removed)
      for (const TargetDir& t : batch) out.push_back(t.path.string());
    return out;
  }
};

class PickTest : public ::testing::Test {
 protected:
  FakePicker fake;
  // Each of the two groups gets one folder older than the 30 days of `max_age_days` (40 and 60
  // days) and one younger (2 and 1). The sizes all differ, so the order by size is fixed and a
  // total tells which folders went into it.
  void SetUp() override {
    for (ArtifactGroup g : ALL_GROUPS) fake.config.scan_groups.emplace_back(key(g));
    fake.config.max_age_days = 30;
    fake.targets = {{"/p/a/target", TargetKind::Target, 4096, 40},
                    {"/p/b/target", TargetKind::Target, 8192, 2},
                    {"/p/web/node_modules", TargetKind::NodeModules, 2048, 60},
                    {"/p/app/node_modules", TargetKind::NodeModules, 1024, 1}};
  }
  // Appends, so keys that an earlier run left unused would come first.
  void type(std::initializer_list<PickerKey> keys) { fake.keys.insert(fake.keys.end(), keys.begin(), keys.end()); }
};

TEST_F(PickTest, TicksOneTargetAndOneGroupThenRemovesExactlyThose) {
  // The cursor starts on the first target (/p/a/target, found first); Space ticks it; three
  // rows down is the other group's heading, where `a` ticks the whole group.
  type({PickerKey::of(' '), PickerKey::of('j'), PickerKey::of('j'), PickerKey::of('j'), PickerKey::of('a'),
        PickerKey::of(K::Enter), PickerKey::of('y')});
  auto r = fake.run({"clean", "-i"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> removed = fake.removed_paths();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"/p/a/target", "/p/app/node_modules", "/p/web/node_modules"}));
  // 4096 + 2048 + 1024 = 7168 bytes, which is 7.0K.
  EXPECT_NE(r.out.find("Cleaning 7.0K from 3 dirs...\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("Done: freed 7.0K from 3 dirs (0 errors)\n")) << r.out;
  EXPECT_NE(r.out.find("  removed      4.0K  /p/a/target\n"), std::string::npos) << r.out;
  // The question showed on the last screen before removing.
  ASSERT_FALSE(fake.screens.empty());
  EXPECT_EQ(fake.screens.back().back().text, " Remove 7.0 KB in 3 folders? [y/N]");
}

TEST_F(PickTest, QuittingRemovesNothing) {
  // A target is ticked before leaving, so there is something that could wrongly be removed.
  for (PickerKey leave : {PickerKey::of('q'), PickerKey::of(K::Escape)}) {
    fake.removed.clear();
    type({PickerKey::of(' '), leave});
    auto r = fake.run({"clean", "--interactive"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fake.removed.empty());
    EXPECT_EQ(r.out, "Nothing was removed.\n");
  }
}

TEST_F(PickTest, WithoutATerminalItRefusesBeforeLookingAtAnything) {
  fake.terminal = false;
  for (auto args : {std::vector<std::string>{"clean", "-i"}, std::vector<std::string>{"clean-old", "-i", "-n"}}) {
    auto r = fake.run(args);
    EXPECT_EQ(r.status, EXIT_NO_TERMINAL);
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The terminal is checked before the configuration is loaded and before discovery, so a refused
  // run costs no search.
  EXPECT_FALSE(fake.discovered);
  EXPECT_TRUE(fake.removed.empty());
}

// Here `by_lines` stays false, so there is no falling back to numbers and the run ends with the
// reason the terminal gave.
TEST_F(PickTest, ATerminalThatCannotDrawIsRefusedToo) {
  fake.terminal_refusal = "the terminal type vt-nonesuch is unknown to this system";
  auto r = fake.run({"clean", "-i"});
  EXPECT_EQ(r.status, EXIT_NO_TERMINAL);
  EXPECT_NE(r.err.find("cannot show the picker: the terminal type vt-nonesuch"), std::string::npos) << r.err;
  EXPECT_TRUE(fake.removed.empty());
}

TEST_F(PickTest, CleanOldStartsWithTheOldTicked) {
  // No target is ticked by hand: both removals come from the ticks that `clean-old` sets by
  // itself.
  type({PickerKey::of(K::Enter), PickerKey::of('y')});
  auto r = fake.run({"clean-old", "-i"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> removed = fake.removed_paths();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"/p/a/target", "/p/web/node_modules"}));

  // --days moves the line; the user may untick one of them.
  fake.removed.clear();
  // At 50 days only the folder of 60 days starts ticked, so unticking that one leaves nothing to
  // remove.
  type({PickerKey::of('j'), PickerKey::of('j'), PickerKey::of('j'), PickerKey::of(' '), PickerKey::of(K::Enter)});
  r = fake.run({"clean-old", "-i", "-d", "50"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fake.removed.empty()) << "the one target 50 days old was unticked";
  // This is the text for leaving the picker; confirming an empty choice would have printed
  // "Nothing to clean." instead.
  EXPECT_EQ(r.out, "Nothing was removed.\n");
}

TEST_F(PickTest, ADryRunEndsWithWhatWouldGoAndRemovesNothing) {
  // No `y` follows, because a dry run has nothing to confirm. If the picker did wait for one, the
  // script would run out, leave, and fail the checks on the output.
  type({PickerKey::of(' '), PickerKey::of(K::Enter)});
  auto r = fake.run({"clean", "-i", "-n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fake.removed.empty());
  EXPECT_NE(r.out.find("      4.0K   40d  [target]  /p/a/target\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("[dry-run] Would clean 4.0K from 1 dirs\n")) << r.out;
}

TEST_F(PickTest, TheGroupOptionNarrowsTheList) {
  // With the other group filtered out, the cursor starts among the `node_modules` folders, so `a`
  // needs no moves before it.
  type({PickerKey::of('a'), PickerKey::of(K::Enter), PickerKey::of('y')});
  auto r = fake.run({"clean", "-i", "-g", "node"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> removed = fake.removed_paths();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"/p/app/node_modules", "/p/web/node_modules"}));
}

TEST_F(PickTest, ATickedTargetFoundToHoldARepositoryIsKept) {
  fake.targets[0].holds_repository = true;
  // Ticking the whole Rust group: /p/a/target is dropped once its measurement arrives.
  type({PickerKey::of('a'), PickerKey::of(K::Enter), PickerKey::of('y')});
  auto r = fake.run({"clean", "-i"});
  // Keys are held back until all sizes are in and one more frame has passed, so the folder with
  // the repository has already moved to `kept` when `a` is pressed, and the group holds only this
  // one.
  EXPECT_EQ(fake.removed_paths(), (std::vector<std::string>{"/p/b/target"}));
  EXPECT_NE(r.err.find("holds a git repository"), std::string::npos) << r.err;
}

class PickByLinesTest : public PickTest {
 protected:
  // The base set-up is called by hand, since overriding `SetUp` replaces it and the targets would
  // be missing.
  void SetUp() override {
    PickTest::SetUp();
    fake.terminal_refusal = "the terminal (TERM=dumb) cannot move its cursor";
    fake.by_lines = true;
  }
};

TEST_F(PickByLinesTest, FoldersArePickedByNumberAfterTheListIsPrinted) {
  // Numbered in the sorted list: 1 /p/b/target (8K), 2 /p/a/target, 3 web, 4 app.
  fake.answers = {"9", "x", "1, 3-4", "y"};
  auto r = fake.run({"clean", "-i"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("   1      8.0K    2d  [target]  /p/b/target\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no folder 9: the numbers go from 1 to 4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("not a number: x\n"), std::string::npos) << r.out;
  std::vector<std::string> removed = fake.removed_paths();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"/p/app/node_modules", "/p/b/target", "/p/web/node_modules"}));
  ASSERT_EQ(fake.questions.size(), 4u);  // a wrong answer is asked again
  // 8192 + 2048 + 1024 = 11264 bytes, which is 11.0 KB.
  EXPECT_EQ(fake.questions.back(), "Remove 11.0 KB in 3 folders? [y/N] ");
  EXPECT_TRUE(fake.screens.empty());
}

TEST_F(PickByLinesTest, AnythingButYesAndAnEmptyAnswerRemoveNothing) {
  // Four ways to end with nothing: picking all and then declining, an empty answer when no folder
  // is marked, "q", and no answer at all.
  for (std::deque<std::string> answers : {std::deque<std::string>{"a", "n"}, std::deque<std::string>{""},
                                          std::deque<std::string>{"q"}, std::deque<std::string>{}}) {
    fake.answers = answers;
    auto r = fake.run({"clean", "-i"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("Nothing was removed.\n")) << r.out;
  }
  EXPECT_TRUE(fake.removed.empty());
}

TEST_F(PickByLinesTest, CleanOldMarksTheOldAndAnEmptyAnswerTakesThem) {
  fake.answers = {"", "y"};
  auto r = fake.run({"clean-old", "-i"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Third by size at 2048 bytes, and marked because 60 days is past the limit of 30. The number
  // follows the sorted list, not the order of discovery.
  EXPECT_NE(r.out.find("   3*     2.0K   60d  [node_modules]  /p/web/node_modules\n"), std::string::npos) << r.out;
  EXPECT_EQ(fake.questions.front(),
            "Folders to remove (such as 1 3-5, or a for all; empty: the 2 marked *, at least 30 days old): ");
  std::vector<std::string> removed = fake.removed_paths();
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"/p/a/target", "/p/web/node_modules"}));
}

// The run must end before a terminal is opened: with no targets `to_report` stays 0, and the
// scripted terminal would hold its keys back forever.
TEST_F(PickTest, NothingFoundOpensNoPicker) {
  fake.targets.clear();
  auto r = fake.run({"clean", "-i"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Nothing to clean.\n");
  EXPECT_TRUE(fake.screens.empty());
}

TEST_F(PickTest, AnotherCleanRunningLeavesEverythingInPlace) {
  fake.lock = [] { return CleanLockOutcome{CleanBusy{4242}}; };
  // The script goes all the way to `y`, so what stops the removal is the lock and not an
  // unconfirmed choice.
  type({PickerKey::of(' '), PickerKey::of(K::Enter), PickerKey::of('y')});
  auto r = fake.run({"clean", "-i"});
  EXPECT_EQ(r.status, EXIT_ANOTHER_CLEAN);
  EXPECT_TRUE(fake.removed.empty());
}

}  // namespace
}  // namespace druvo::cli
