/*
 * Runs one extraction through a fresh component on the stack, which is discarded on return or
 * raise.
 */
#include "instcompress/InstCompressIntf.h"

namespace zki {

void ExtractOneFile(const std::string& archiveFileName, TStream& dest, const std::string& entryName,
                    const TShowProgressEvent& onShowProgress)
{
    TZKInstCompress component;
    // Every other setting, the key included, keeps its default.
    component.SetOnShowProgress(onShowProgress);
    component.ExtractFile(archiveFileName, dest, entryName);
}

}  // namespace zki
