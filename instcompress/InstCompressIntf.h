// The component's one-shot interface ("Intf"): ExtractOneFile, for callers
// that need a single entry and no component of their own.
#pragma once

#include <string>

#include "instcompress/InstCompress.h"

namespace zki {

// Creates a component with default settings, sets its progress handler,
// extracts every entry named entryName from the archive file into dest, and
// frees the component also when the extraction raises.
void ExtractOneFile(const std::string& archiveFileName, TStream& dest, const std::string& entryName,
                    const TShowProgressEvent& onShowProgress);

}  // namespace zki
