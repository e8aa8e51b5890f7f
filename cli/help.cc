/*
 * Holds the usage text as one static constant, which gets external linkage from the extern
 * declaration in the included header; without it, a const at namespace scope would be private to
 * this source and users of the name would fail to link.
 */
#include "cli/help.h"

namespace druvo::cli {

// Adjacent literals join into one string, so each row must carry its own line break. The view
// points at static storage and never dangles.
const std::string_view HELP_TEXT =
    "Druvo \u2014 dev artifact cleaner\n"
    "\n"
    "USAGE:\n"
    "    druvo [command] [options]\n"
    "\n"
    "COMMANDS:\n"
    "    scan, s            Scan and display all artifact directories (default)\n"
    "    clean, c           Remove all artifact directories\n"
    "    clean-old, co      Remove artifacts older than N days\n"
    "    help, -h           Show this help\n"
    "\n"
    "OPTIONS:\n"
    "    -g, --group <type> Filter by group: rust, node, build, caches,\n"
    "                       simulators, toolchains\n"
    "    -d, --days <N>     Age threshold for clean-old (default: from config)\n"
    "    -n, --dry-run      Show what would be cleaned without deleting\n"
    "\n"
    "EXAMPLES:\n"
    "    druvo                     Scan and show all artifacts\n"
    "    druvo scan -g rust        Show only Rust targets\n"
    "    druvo clean -g node       Clean all node_modules\n"
    "    druvo scan -g caches      Show only regenerable caches\n"
    "    druvo clean-old -d 14     Clean artifacts older than 14 days\n"
    "    druvo clean --dry-run     Preview what would be cleaned\n"
    "\n"
    "CONFIG:\n"
    "    ~/.config/druvo/config.toml\n";

}  // namespace druvo::cli
