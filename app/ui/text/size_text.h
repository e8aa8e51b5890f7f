// The size text the pages write: `human_size` with the unit spelled out. It lives under the
// header's name because the disk headers first wrote it; every page uses it since.
#pragma once

#include <cstdint>
#include <string>

namespace druvo::ui::header {

// `human_size` with the unit spelled " TB", " GB", " MB", " KB": "1.5G" becomes "1.5 GB";
// a plain byte count ("512B") is unchanged.
std::string scan_size(std::uint64_t bytes);

}  // namespace druvo::ui::header
