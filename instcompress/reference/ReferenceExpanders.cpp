/*
 * Fills an expand codec set with RleExpand and the LZH and LH5 reference expanders, leaving its
 * other two slots null.
 */
#include "instcompress/reference/ReferenceExpanders.h"

#include "instcompress/RleExpand.h"
#include "instcompress/reference/Lh5ReferenceExpand.h"
#include "instcompress/reference/LzhReferenceExpand.h"

namespace zki {

const TCodecSet kReferenceExpanders = {
    TCodecDirection::Expand,
    {nullptr, RleExpand, LzhReferenceExpand, nullptr, Lh5ReferenceExpand},
};

}  // namespace zki
