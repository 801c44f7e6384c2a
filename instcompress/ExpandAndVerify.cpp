// The checked expansion of one entry, for programs that expand entries on
// their own account (the tools' extract and test, the installer): the
// component's key and checksum rules of ExpandEntry, and what ExpandEntry
// leaves to its callers - the methods it can expand only with a caller's
// help, the sum of a method 0 entry, and the size.
#include <algorithm>

#include "instcompress/InstCompress.h"
#include "instcompress/lh5/Lh5Format.h"
#include "instcompress/lzh/LzhFormat.h"

namespace zki {

namespace {

// How far past its count an expander may write: a final match is copied
// whole. A valid entry never comes near it; the run-length expander, which
// has no count, is stopped there.
constexpr int64_t kLongestOvershoot = std::max(LzhMaxMatch, kLh5MaxMatch) - 1;

// A stream in front of the destination that keeps the sum of the bytes
// written through it: the sum of a method 0 entry, which the engine never
// sees.
class TSummingStream final : public TStream {
public:
    explicit TSummingStream(TStream& dest) : dest_(dest) {}

    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override
    {
        const int32_t n = dest_.Write(buffer, count);
        if (n > 0) {
            sum_ = ChecksumOf(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n), sum_);
            count_ += n;
        }
        return n;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return dest_.Seek(offset, origin); }
    std::string Name() const override { return dest_.Name(); }

    uint32_t Sum() const { return sum_; }
    int64_t Count() const { return count_; }

private:
    TStream& dest_;
    uint32_t sum_ = 0;
    int64_t count_ = 0;
};

}  // namespace

void TZKInstCompress::ExpandAndVerifyEntry(const TEntryRequest& entry)
{
    const TEntryHeader& h = entry.Header;
    // Method 3 is expanded by the OnExpand handler, when there is one (a
    // further method, such as solid LZMA); the bytes it writes are counted here.
    if ((h.Method == kMethodCUS && !onExpand_) || h.Method >= kMethodCount) {
        const std::string id = h.Method < kMethodCount ? kMethodIDs[h.Method] : std::to_string(h.Method);
        Refuse<EEntryNotExpandable>("entry method " + id + " cannot be expanded by this program");
    }
    const int64_t expected = h.ExpandedSize;
    const auto outputLimit =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(expected, 0) + kLongestOvershoot, INT32_MAX));
    TEntryResult result;
    if (h.Method == kMethodNON) {
        TSummingStream summed(entry.Dest);
        result = ExpandEntryWithin({summed, entry.Archive, h, entry.CompressID}, outputLimit);
        RefuseIf<EBadChecksum>(summed.Sum() != static_cast<uint32_t>(h.Checksum));
    } else if (h.Method == kMethodCUS) {
        TSummingStream counted(entry.Dest);
        result = ExpandEntryWithin({counted, entry.Archive, h, entry.CompressID}, outputLimit);
        result.Written = counted.Count();
    } else {
        try {
            result = ExpandEntryWithin(entry, outputLimit);
        } catch (const EUnableToCompress&) {
            // Only the output budget raises this when expanding.
            Refuse<EEntryNotExpandable>("the entry expands to more than the " + std::to_string(expected) +
                                        " bytes its header gives");
        }
    }
    if (result.Written != expected) {
        Refuse<EEntryNotExpandable>("the entry expanded to " + std::to_string(result.Written) +
                                    " bytes, its header gives " + std::to_string(expected));
    }
}

}  // namespace zki
