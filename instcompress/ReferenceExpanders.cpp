/*
 * Gathers the reference expanders into one codec set for expansion.
 */
#include "instcompress/ReferenceExpanders.h"

#include "instcompress/RleExpand.h"
#include "instcompress/lh5/Lh5ReferenceExpand.h"
#include "instcompress/lzh/LzhReferenceExpand.h"

namespace zki {

// Only slots 1, 2 and 4 hold expanders, the methods ExpandEntry runs through the engine.
const TCodecSet kReferenceExpanders = {
    TCodecDirection::Expand,
    {nullptr, RleExpand, LzhReferenceExpand, nullptr, Lh5ReferenceExpand},
};

} // namespace zki
