// Word lists the generator builds names from, so that a generated home reads like a real one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/rng.h"

namespace druvo::bench::names {

// `Rng::pick` scales its draw by the list's size, so adding or removing a word changes which words
// later draws select for the same seed, though not how many numbers are drawn. The list must not
// be empty, because the pick would then read element 0 of nothing.
inline const std::vector<std::string_view> ADJECTIVES = {
    "amber", "brisk", "calm",  "dusty", "eager", "fuzzy", "giant", "hollow", "icy",   "jolly",
    "keen",  "lunar", "misty", "noble", "olive", "proud", "quiet", "rapid",  "solar", "tidy",
    "urban", "vivid", "witty", "young", "zesty", "bold",  "crisp", "deep",   "early", "fresh",
};

inline const std::vector<std::string_view> NOUNS = {
    "parser", "engine",  "garden", "atlas",  "beacon", "canvas", "relay",  "ledger", "forge",  "harbor",
    "kiosk",  "lantern", "matrix", "nebula", "orbit",  "pilot",  "quartz", "rocket", "signal", "tracker",
    "vault",  "widget",  "yard",   "zephyr", "bridge", "cache",  "daemon", "editor", "feed",   "gateway",
};

inline const std::vector<std::string_view> ORGS = {"acme", "work", "oss", "clients", "experiments", "archive"};

// Package names of the npm registry's most common dependencies; the rest are made up.
inline const std::vector<std::string_view> NPM = {
    "react",      "lodash",    "chalk",   "debug",      "commander", "express",  "tslib",     "semver",
    "glob",       "minimatch", "uuid",    "yargs",      "axios",     "ms",       "rimraf",    "mkdirp",
    "typescript", "eslint",    "webpack", "babel-core", "postcss",   "esbuild",  "rollup",    "vite",
    "jest",       "mocha",     "prettier", "dotenv",    "zod",       "date-fns", "classnames", "inherits",
};

// Each entry keeps its at sign, since npm stores scoped packages in a folder of that name inside
// node_modules.
inline const std::vector<std::string_view> SCOPES = {"@babel", "@types", "@eslint", "@jest", "@vue", "@angular"};

inline const std::vector<std::string_view> CRATES = {
    "serde",   "syn",       "quote",  "proc-macro2", "libc",  "rand",   "tokio",    "regex",   "log",
    "memchr",  "itoa",      "bytes",  "futures",     "hyper", "clap",   "anyhow",   "thiserror", "once_cell",
    "smallvec", "hashbrown", "cfg-if", "unicode-ident", "mio", "parking_lot", "tracing", "bitflags", "either",
};

inline const std::vector<std::string_view> PY_PACKAGES = {
    "numpy", "requests", "urllib3", "idna", "certifi", "charset_normalizer", "six", "attrs", "click",
    "pytest", "pluggy", "packaging", "jinja2", "markupsafe", "pyyaml", "setuptools", "pip", "wheel",
};

// Order matters here: a workspace names its packages from the first entries by position, up to
// six, so those must stay distinct. No word may end in a digit, because the Python writer appends
// a counter: "io1" with 2 and "io" with 12 would both give "io12".
inline const std::vector<std::string_view> SOURCE_WORDS = {
    "main", "util", "config", "model", "view", "handler", "parser", "lexer", "client", "server", "store",
    "state", "error", "types", "io", "net", "cli", "args", "render", "layout", "cache", "queue", "worker",
};

// "a1b2c3…": a lower-case hexadecimal text of `digits` digits.
inline std::string hex(Rng& rng, unsigned digits) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string s(digits, '0');
  // Takes one draw per digit; `below(16)` stays within 0 to 15, so the array's closing null is
  // never picked.
  for (char& c : s) c = DIGITS[rng.below(16)];
  return s;
}

// Thirty adjectives and thirty nouns allow 900 pairs, such as "brisk-parser", so repeats are
// possible and a caller that needs unique names must add something.
inline std::string two_words(Rng& rng) {
  return std::string(rng.pick(ADJECTIVES)) + "-" + std::string(rng.pick(NOUNS));
}

}  // namespace druvo::bench::names
