/*
 * Joins the version line at compile time and matches its command words.
 */
#include "cli/version.h"

namespace druvo::cli {

const std::string_view VERSION_TEXT = "druvo " DRUVO_VERSION "\n";

bool is_version_word(std::string_view word) { return word == "--version" || word == "-V"; }

}  // namespace druvo::cli
