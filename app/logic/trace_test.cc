/*
 * Checks the trace line format, the environment switch, the spans and the benchmark run, mostly by
 * capturing stderr and comparing its text. The benchmark tests hand `run_bench` a `FakeSurface`,
 * which logs or counts calls instead of drawing, and then check its records against the printed
 * lines and the returned summary. Measured durations differ from run to run, so they are matched
 * by shape; exact figures are expected only where the test supplies the duration itself.
 */
#include "app/logic/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "app/logic/app_fixture.h"
#include "tests/support/temp_dir.h"

namespace druvo::app::trace {
namespace {

using druvo::testing::ScopedEnv;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // `getline` drops the newline and a final one adds no empty entry: "a\nb\n" gives two lines.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(TraceLine, FormatsMicrosecondsWithOneDecimalAndTheDetailAfterOneBlank) {
  struct Case {
    std::chrono::nanoseconds elapsed;
    std::string detail;
    std::string line;
  } cases[] = {
      {1234567ns, "", "druvo-perf refresh 1234.6us\n"},
      {0ns, "", "druvo-perf refresh 0.0us\n"},
      {50ns, "n=12", "druvo-perf refresh 0.1us n=12\n"},
      {2s, "n=3", "druvo-perf refresh 2000000.0us n=3\n"},
  };
  // The figures are rounded, not cut: 1234567ns is 1234.567us and prints as 1234.6, and 50ns is
  // 0.05us and prints as 0.1.
  for (const Case& c : cases) EXPECT_EQ(format_line("refresh", c.elapsed, c.detail), c.line);
}

TEST(TraceSwitch, EitherVariableTurnsItOnEvenWhenEmpty) {
  struct Case {
    // `nullopt` leaves the variable unset, while "" sets it to nothing; the switch tells the two
    // apart, so both appear as cases.
    std::optional<std::string> trace, bench;
    bool on;
  } cases[] = {
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, true},
      {"1", std::nullopt, true},
      {std::nullopt, "", true},
      {std::nullopt, "yes", true},
  };
  for (const Case& c : cases) {
    ScopedEnv t("DRUVO_TRACE", c.trace);
    ScopedEnv b("DRUVO_BENCH", c.bench);
    EXPECT_EQ(enabled(), c.on) << c.trace.value_or("<unset>") << " " << c.bench.value_or("<unset>");
    ::testing::internal::CaptureStderr();
    // `emit` is called in the off case too, which shows that it consults the switch itself and
    // callers need no check.
    emit("toggle", 1500ns);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.on ? "druvo-perf toggle 1.5us\n" : "");
  }
}

TEST(TraceSpan, EmitsItsNameWhenItEndsWithNoTrailingBlankOrWithItsCount) {
  ScopedEnv t("DRUVO_TRACE", "");
  ScopedEnv b("DRUVO_BENCH", std::nullopt);
  ::testing::internal::CaptureStderr();
  {
    Span plain("refresh");
    Span counted("sizes_arrived", 7);
  }
  // The capture is read after the inner block has closed, because a span writes its line only when
  // it is destroyed.
  std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 2u);
  // Destroyed in reverse order of making.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(druvo-perf sizes_arrived \d+\.\dus n=7)"))) << lines[0];
  // `regex_match` must cover the whole line, so a blank left after "us" for the missing count
  // would fail here.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(druvo-perf refresh \d+\.\dus)"))) << lines[1];
}

TEST(TraceSpan, WritesNothingWhenTracingIsOff) {
  ScopedEnv t("DRUVO_TRACE", std::nullopt);
  ScopedEnv b("DRUVO_BENCH", std::nullopt);
  ::testing::internal::CaptureStderr();
  { Span span("show"); }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(BenchTargets, ThirtyTargetsOfEveryKindInTurnLargestFirst) {
  std::vector<TargetDir> t = bench_targets();
  ASSERT_EQ(t.size(), 30u);
  struct Case {
    std::size_t i;
    std::string path;
    TargetKind kind;
    std::uint64_t size;
    std::int64_t secs;
  } cases[] = {
      {0, "/Users/bench/proj0/target", TargetKind::Target, 2'400'000'000, 1'700'000'000},
      {1, "/Users/bench/proj1/target", TargetKind::NodeModules, 2'320'000'000, 1'699'913'600},
      {5, "/Users/bench/proj5/target", TargetKind::Simulator, 2'000'000'000, 1'699'568'000},
      {6, "/Users/bench/proj6/target", TargetKind::Target, 1'920'000'000, 1'699'481'600},
      {29, "/Users/bench/proj29/target", TargetKind::Simulator, 80'000'000, 1'697'494'400},
  };
  // The samples follow one rule per index: kinds repeat after six, sizes drop by 80,000,000 and
  // times by 86,400 seconds, one day. Index 29 has kind 29 % 6 = 5, the same as index 5, and size
  // 2,400,000,000 - 29 * 80,000,000 = 80,000,000.
  for (const Case& c : cases) {
    EXPECT_EQ(t[c.i].path, c.path);
    EXPECT_EQ(t[c.i].kind, c.kind) << c.i;
    EXPECT_EQ(t[c.i].size, c.size) << c.i;
    EXPECT_EQ(t[c.i].modified.secs, c.secs) << c.i;
    EXPECT_EQ(t[c.i].modified.nanos, 0u);
  }
}

// A surface that logs what the benchmark asks of it, with a set number of hoverable rows.
class FakeSurface : public BenchSurface {
 public:
  explicit FakeSurface(std::size_t rows, std::size_t rows_all) : rows_(rows), rows_all_(rows_all) {}

  void refresh() override { log.push_back("refresh"); }
  void refresh_status() override { log.push_back("status"); }
  bool popover_shown() override { return shown; }
  void show_popover() override {
    shown = true;
    log.push_back("show");
  }
  void close_popover() override {
    shown = false;
    log.push_back("close");
  }
  void toggle() override {
    shown = !shown;
    log.push_back("toggle");
  }
  std::size_t collect_hover() override {
    log.push_back("collect");
    // The first collection reports `rows_` and later ones `rows_all_`, so the run sees a different
    // row count once it collects again. The two numbers differ in the main test so that a mix-up
    // shows.
    return collections++ == 0 ? rows_ : rows_all_;
  }
  void hover(std::size_t, bool entered) override { ++(entered ? enters : exits); }
  void paint_hover(std::size_t, bool, bool now) override { ++(now ? paints_now : paints); }
  bool sizes_arrived(const std::vector<std::size_t>& indices) override {
    arrivals.push_back(indices.size());
    // The settled count is read during the call because the run changes it later: the first
    // arrival sees 20 and the last 30.
    settled_seen.push_back(with_state_ret<std::size_t>(0, [](AppState& s) { return s.settled.size(); }));
    return true;
  }
  // The comma counts the call and then returns true, whatever the count is.
  bool selection_changed() override { return ++selections, true; }
  bool totals_changed() override { return ++totals, true; }
  bool chrome_changed() override { return ++chromes, true; }
  void terminate() override { log.push_back("terminate"); }

  // Keeps the order of the calls that tests compare by position; hover, paint and change calls go
  // to counters instead.
  std::vector<std::string> log;
  bool shown = false;
  int collections = 0;
  int enters = 0, exits = 0, paints = 0, paints_now = 0;
  std::vector<std::size_t> arrivals, settled_seen;
  int selections = 0, totals = 0, chromes = 0;

 private:
  std::size_t rows_, rows_all_;
};

class BenchRun : public testing::AppFixture {
 protected:
  // Only one variable is set, which is enough to turn tracing on, so the spans of a run are
  // printed and can be checked.
  ScopedEnv bench_{"DRUVO_BENCH", "1"};
  ScopedEnv trace_{"DRUVO_TRACE", std::nullopt};
};

// Field name → value of the summary line; every field must be "name=number".
std::map<std::string, double> parse_summary(const std::string& line) {
  std::map<std::string, double> out;
  std::istringstream in(line);
  std::string word;
  for (int i = 0; i < 3; ++i) in >> word;  // druvo-perf bench summary
  while (in >> word) {
    auto eq = word.find('=');
    if (eq == std::string::npos) return {};
    std::size_t used = 0;
    double v = std::stod(word.substr(eq + 1), &used);
    // The whole text after "=" must be a number: "rows=4x" uses one of two characters and yields
    // an empty map, which then fails the field count.
    if (used != word.size() - eq - 1) return {};
    out[word.substr(0, eq)] = v;
  }
  return out;
}

TEST_F(BenchRun, RunsEveryStepOnceThenPrintsOneSummaryAndEnds) {
  seed_state();
  FakeSurface fake(4, 9);
  ::testing::internal::CaptureStderr();
  std::optional<BenchSummary> summary = run_bench(fake);
  std::vector<std::string> lines = lines_of(::testing::internal::GetCapturedStderr());
  ASSERT_TRUE(summary.has_value());

  // Stops the test before `front` and `back` are called on an empty vector.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "druvo-perf bench start");
  EXPECT_EQ(lines.back(), "druvo-perf bench done");
  std::vector<std::string> names;
  int summaries = 0;
  for (const std::string& l : lines) {
    if (l.rfind("druvo-perf bench summary ", 0) == 0) {
      ++summaries;
      std::map<std::string, double> fields = parse_summary(l);
      EXPECT_EQ(fields.size(), 18u) << l;
      // `operator[]` adds a missing key with value 0, so the size is checked first; an absent
      // field then fails against 4.
      EXPECT_EQ(fields["rows"], 4);
      EXPECT_EQ(fields["show_all_rows"], 9);
      continue;
    }
    std::smatch m;
    // The start and done lines carry no duration, so they do not match and stay out of `names`.
    if (std::regex_match(l, m, std::regex(R"(druvo-perf (\S+) \d+\.\dus( n=\d+)?)"))) names.push_back(m[1]);
  }
  EXPECT_EQ(summaries, 1);
  // The list is complete and in order, so a step that is dropped, moved or printed twice fails,
  // even though one step can stand for dozens of surface calls.
  EXPECT_THAT(names, ElementsAre("refresh", "refresh_status", "show-first", "show-again", "reopen-refresh+show",
                                 "reopen-toggle", "hover-enter", "hover-exit", "hover-paint", "sizes_arrived",
                                 "sizes_arrived_settled", "selection_changed", "totals_changed", "chrome_changed",
                                 "refresh-show-all", "hover-paint-all"));

  // Warm-up runs plus timed runs.
  EXPECT_EQ(fake.enters, 40 * 4);
  EXPECT_EQ(fake.exits, 40 * 4);
  // With 4 rows this makes 4 + 168 = 172 paints with `now` false. The 11 * 2 * 9 = 198 paints with
  // `now` true are counted apart and scale with the larger row count.
  EXPECT_EQ(fake.paints, 4 + 21 * 2 * 4);
  EXPECT_EQ(fake.paints_now, 11 * 2 * 9);
  EXPECT_EQ(fake.arrivals.size(), 13u + 9u);
  EXPECT_EQ(fake.arrivals.front(), 20u);
  EXPECT_EQ(fake.settled_seen.front(), 20u) << "two thirds settled while their sizes arrive";
  EXPECT_EQ(fake.arrivals.back(), 30u);
  EXPECT_EQ(fake.settled_seen.back(), 30u);
  EXPECT_EQ(fake.selections, 13);
  EXPECT_EQ(fake.totals, 13);
  EXPECT_EQ(fake.chromes, 13);
  EXPECT_EQ(fake.log.back(), "terminate");
  EXPECT_EQ(state([](AppState& s) { return s.expanded.size(); }), 6u) << "every group unfolded";
}

TEST_F(BenchRun, WithNoHoverableRowsPerRowFiguresAreDividedByOne) {
  seed_state();
  FakeSurface fake(0, 0);
  ::testing::internal::CaptureStderr();
  std::optional<BenchSummary> summary = run_bench(fake);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->rows, 0u);
  EXPECT_EQ(fake.enters, 0);
  // This also catches a division of zero by zero, since NaN fails every ordered comparison.
  EXPECT_GE(summary->hover_enter_us, 0);
  EXPECT_TRUE(std::isfinite(summary->hover_paint_all_us));
}

TEST_F(BenchRun, OffTheMainThreadItSaysSoAndTouchesNothing) {
  FakeSurface fake(3, 3);
  std::optional<BenchSummary> summary = BenchSummary{};
  ::testing::internal::CaptureStderr();
  // The summary starts out filled, so finding it empty proves that `run_bench` returned nothing.
  // Joining first makes the read below free of a race.
  std::thread([&] { summary = run_bench(fake); }).join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "druvo-perf bench: not on main thread\n");
  EXPECT_FALSE(summary.has_value());
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(BenchRun, SchedulingSeedsTheStateAndQueuesOneRunForTheMainQueue) {
  // Starts on another page so that the switch to `Page::Scan` below can only come from the
  // seeding.
  with_state([](AppState& s) { s.page = Page::Settings; });
  FakeSurface fake(2, 2);
  maybe_schedule(fake);
  EXPECT_THAT(fake.log, ElementsAre("refresh"));
  auto seeded = state([](AppState& s) {
    return std::tuple{s.targets == bench_targets(), s.settled.size(), s.page, s.reclaim.has_value(),
                      s.selected.size()};
  });
  EXPECT_EQ(seeded, std::tuple(true, std::size_t{30}, Page::Scan, false, std::size_t{0}));
  EXPECT_EQ(queue.pending(), 1u) << "the run waits for the event loop";

  ::testing::internal::CaptureStderr();
  // The queued run still calls `fake`, as its log shows, so the surface must outlive this step.
  queue.run_ready();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("druvo-perf bench done\n"), std::string::npos);
  EXPECT_EQ(fake.log.back(), "terminate");
}

TEST_F(BenchRun, WithoutTheVariableNothingIsScheduled) {
  // The fixture has already set this variable to "1", so the test has to unset it again.
  ScopedEnv off("DRUVO_BENCH", std::nullopt);
  FakeSurface fake(1, 1);
  maybe_schedule(fake);
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(queue.pending(), 0u);
  // The seeding is skipped as well, so an ordinary start keeps its own state.
  EXPECT_TRUE(state([](AppState& s) { return s.targets.empty(); }));
}

}  // namespace
}  // namespace druvo::app::trace
