// gen: writes a developer's home folder of realistic shape for benchmarks, the same tree for the
// same seed and scale. See home_shape.h for what it holds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "bench/home_shape.h"
#include "bench/tree_writer.h"

namespace {

constexpr const char* USAGE =
    "usage: gen [--shape NAME] [--seed N] [--scale X] [--projects N] [--jobs N] [--force] [--dry-run] FOLDER\n"
    "  Writes a generated home folder into FOLDER (made if missing; its parent must exist).\n"
    "  --shape NAME  standard (default): several hundred projects of every kind, caches, links;\n"
    "                many-small: small JavaScript projects, each with a tiny node_modules, 500 to a\n"
    "                folder under Projects\n"
    "  --seed N    random seed (default 1); the same seed and scale give the same tree\n"
    "  --scale X   size factor (default 1: about a million entries and a few GiB; for many-small,\n"
    "              20,000 projects)\n"
    "  --projects N  exactly N projects, whatever the scale\n"
    "  --jobs N    writing threads (default 2)\n"
    "  --force     write into FOLDER even when it is not empty\n"
    "  --dry-run   write nothing; print what would be written\n";

// Succeeds only when strtod uses up the whole text: 12x stops at the x and fails. Empty text needs
// its own test, because there the end pointer equals the end of the string although nothing was
// read. The copy supplies the terminating null that strtod relies on, and out is overwritten even
// on failure.
bool parse_number(std::string_view text, double& out) {
  char* end = nullptr;
  std::string s(text);
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size();
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "gen: %s\n%s", message.c_str(), USAGE);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  druvo::bench::GenOptions options;
  bool force = false, dry_run = false;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Reads the argument after the current option and checks it against an inclusive range. The
    // bounds test on i comes first, so argv is not read past its end, and i moves on only when the
    // value is accepted.
    auto value = [&](double& out, double lo, double hi) {
      if (i + 1 >= argc || !parse_number(argv[i + 1], out) || out < lo || out > hi) return false;
      ++i;
      return true;
    };
    double v = 0;
    if (arg == "--seed") {
      // The upper limit lies below 2^53 (about 9.007e15), so each whole number in the range is
      // held exactly by the double it passes through.
      if (!value(v, 0, 9.0e15)) return usage_error("--seed needs a whole number");
      options.seed = static_cast<std::uint64_t>(v);
    } else if (arg == "--scale") {
      if (!value(v, 0.0001, 100)) return usage_error("--scale needs a number from 0.0001 to 100");
      options.scale = v;
    } else if (arg == "--projects") {
      // The trip through an integer drops a fraction, so 2.5 comes back as 2, no longer equals v
      // and is refused.
      if (!value(v, 1, 1.0e7) || v != static_cast<double>(static_cast<std::uint64_t>(v)))
        return usage_error("--projects needs a whole number from 1 to 10000000");
      options.projects = static_cast<std::uint64_t>(v);
    } else if (arg == "--shape") {
      // The value is a word, so the number parser above does not fit; a missing word and an
      // unknown one end in the same message.
      std::optional<druvo::bench::Shape> shape = i + 1 < argc ? druvo::bench::shape_named(argv[i + 1]) : std::nullopt;
      if (!shape) return usage_error("--shape needs standard or many-small");
      options.shape = *shape;
      ++i;
    } else if (arg == "--jobs") {
      if (!value(v, 1, 64)) return usage_error("--jobs needs a number from 1 to 64");
      options.jobs = static_cast<unsigned>(v);
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--dry-run") {
      dry_run = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option " + std::string(arg));
    } else if (folder.empty()) {
      folder = arg;
    } else {
      return usage_error("only one folder can be given");
    }
  }
  // A dry run touches no folder, so it may go without one.
  if (folder.empty() && !dry_run) return usage_error("no folder given");

  auto start = std::chrono::steady_clock::now();
  std::unique_ptr<druvo::bench::TreeWriter> writer;
  if (dry_run) {
    writer = druvo::bench::TreeWriter::dry_run(false);
  } else {
    auto opened = druvo::bench::TreeWriter::open(folder, force, options.seed);
    if (!opened.ok()) {
      std::fprintf(stderr, "gen: %s\n", opened.error().c_str());
      return 1;
    }
    // Both branches end with a writer owned here, so the generation and the report below are the
    // same for a dry run.
    writer = std::move(opened.value());
  }
  druvo::bench::generate_home(*writer, options);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto& s = writer->stats();
  // generate_home returns nothing; a failure is kept in the writer and has to be asked for here,
  // before the success line is printed. Status 1 marks a failed run, 2 a bad command line.
  if (writer->failed()) {
    std::fprintf(stderr, "gen: %s\n", writer->error().c_str());
    return 1;
  }
  std::printf("gen: %s %llu entries (%llu folders, %llu files, %llu links), %llu bytes in %.1f s\n",
              dry_run ? "would write" : "wrote", static_cast<unsigned long long>(s.entries()),
              static_cast<unsigned long long>(s.dirs), static_cast<unsigned long long>(s.files),
              static_cast<unsigned long long>(s.links), static_cast<unsigned long long>(s.bytes), secs);
  return 0;
}
