// The expanders against their byte-at-a-time reference forms
// (kReferenceExpanders): streams of text, program-like data, random bytes
// and long runs, each expanded whole, cut short, damaged, under budgets that
// end before, on and after block edges, with progress cancelled, keyed, and
// read in short pieces. The harness (fuzz/harness/ExpandDifferentialHarness.h)
// compares every read, write, progress report, exception, sum and source
// position of the two runs.
#include <gtest/gtest.h>

#include <map>

#include "fuzz/harness/ExpandDifferentialHarness.h"
#include "support/CodecRun.h"
#include "support/TestData.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

const char* const kWords[] = {"the ",    "window ",   "entry ", "of ", "and ",    "code ",
                              "block\n", "position ", "match ", "a ",  "length ", "bits "};
constexpr TBinaryLikeShape kBinaryShape {
    .copiesAfter = 300, .maxDistance = 8200, .copyLengthSpan = 300, .zeroRunSpan = 300};

constexpr uint8_t kLzh = 1, kKeyed = 2, kBudget = 4, kProgress = 8, kEndsEarly = 16, kPieces = 32;

struct TVariant {
    const char* Name;
    uint8_t Selector;    // without the method bit
    int32_t CountDelta;  // count = data size + CountDelta
    uint32_t Budget;     // with kBudget: the output limit (taken modulo count + 1024)
    uint8_t CancelAt;    // with kProgress: the cancelling call, 0 for none
    uint8_t Piece;       // with kPieces: bytes per read, less one
    int32_t Cut;         // > 0: the stream is cut to this many bytes
    int32_t Flip;        // > 0: the byte at this offset is inverted
};

const TVariant kVariants[] = {
    {"whole", 0, 0, 0, 0, 0, 0, 0},
    {"count short of the data", 0, -777, 0, 0, 0, 0, 0},
    {"count past the data", 0, 5000, 0, 0, 0, 0, 0},
    {"keyed", kKeyed, 0, 0, 0, 0, 0, 0},
    {"budget 0", kBudget, 0, 0, 0, 0, 0, 0},
    {"budget 1", kBudget, 0, 1, 0, 0, 0, 0},
    {"budget one block", kBudget, 0, 8192, 0, 0, 0, 0},
    {"budget one block and a byte", kBudget, 0, 8193, 0, 0, 0, 0},
    {"budget inside the third block", kBudget, 0, 20000, 0, 0, 0, 0},
    {"budget past 64 KiB", kBudget, 0, 70000, 0, 0, 0, 0},
    {"progress to the end", kProgress, 0, 0, 0, 0, 0, 0},
    {"cancelled at the first report", kProgress, 0, 0, 1, 0, 0, 0},
    {"cancelled at the second report", kProgress, 0, 0, 2, 0, 0, 0},
    {"cancelled in short reads, keyed", kProgress | kPieces | kKeyed, 0, 0, 5, 100, 0, 0},
    {"reads of 1 byte", kPieces, 0, 0, 0, 0, 0, 0},
    {"reads of 7 bytes", kPieces, 0, 0, 0, 6, 0, 0},
    {"reads of 200 bytes, budget", kPieces | kBudget, 0, 0, 0, 199, 0, 12345},
    {"cut after 10 bytes", 0, 0, 0, 0, 0, 10, 0},
    {"cut after 3000 bytes", 0, 0, 0, 0, 0, 3000, 0},
    {"cut at a block edge", kProgress, 0, 0, 0, 0, 8192, 0},
    {"source ends early", kEndsEarly | kProgress, 0, 0, 0, 0, 0, 0},
    {"source ends early in pieces", kEndsEarly | kPieces, 0, 0, 0, 50, 0, 0},
    {"damaged head", 0, 0, 0, 0, 0, 0, 3},
    {"damaged body", 0, 0, 0, 0, 0, 0, 900},
    {"damaged late, budget", kBudget, 0, 30000, 0, 0, 0, 5000},
    {"damaged, keyed, in pieces", kKeyed | kPieces, 0, 0, 0, 12, 0, 2000},
};

TBytes HarnessInput(uint8_t selector, int32_t count, uint32_t budget, uint8_t cancelAt, uint8_t piece, int32_t key,
                    const TBytes& stream)
{
    TBytes in {selector};
    for (uint32_t v : {static_cast<uint32_t>(count), budget}) {
        for (int i = 0; i < 4; ++i) in.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    in.push_back(cancelAt);
    in.push_back(piece);
    for (int i = 0; i < 4; ++i) in.push_back(static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * i)));
    in.insert(in.end(), stream.begin(), stream.end());
    return in;
}

// The data, then the stream the compressor of method makes of it.
std::map<std::string, TBytes> Corpora()
{
    TBytes runs(30000, 'a');
    for (size_t i = 0; i < runs.size(); i += 997) runs[i] = static_cast<uint8_t>('b' + i % 7);
    // The long corpus outgrows the LH5 expander's 72 KiB output buffer, whose
    // last 8 KiB then move to its start.
    return {{"text", TextLike(40000, 1, kWords)},
            {"program-like", BinaryLike(40000, 2, kBinaryShape)},
            {"program-like, past the output buffer", BinaryLike(200000, 5, kBinaryShape)},
            {"random", RandomBytes(20000, 3)},
            {"runs", runs}};
}

class ExpandDifferential : public testing::TestWithParam<uint8_t> {};

TEST_P(ExpandDifferential, EveryVariantDoesWhatTheReferenceDoes)
{
    const uint8_t method = GetParam();
    std::map<std::string, int> outcomes;
    for (const auto& [name, data] : Corpora()) {
        TZKInstCompress wide;
        wide.SetCompressMargin(-65536);
        TBytes stream = RunCodecOnBytes(method, TCodecDirection::Compress, data, 0, wide).bytes;
        for (const TVariant& v : kVariants) {
            SCOPED_TRACE(name + ", " + v.Name);
            TBytes s = stream;
            if (v.Cut > 0 && static_cast<size_t>(v.Cut) < s.size()) s.resize(static_cast<size_t>(v.Cut));
            if (v.Flip > 0 && static_cast<size_t>(v.Flip) < s.size()) s[static_cast<size_t>(v.Flip)] ^= 0xFF;
            // A keyed run sees the stream through the key: store it keyed.
            const int32_t key = (v.Selector & kKeyed) ? 0x5A3C9601 : 0;
            if (key != 0) {
                for (size_t i = 0; i < s.size(); ++i)
                    s[i] ^= static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * (i % 4)));
            }
            const uint8_t selector = static_cast<uint8_t>(v.Selector | (method == kMethodLZH ? kLzh : 0));
            const auto count = static_cast<int32_t>(data.size()) + v.CountDelta;
            const TBytes input = HarnessInput(selector, count, v.Budget, v.CancelAt, v.Piece, key, s);
            try {
                ++outcomes[FuzzExpandDifferential(input.data(), input.size())];
            } catch (const TFuzzViolation& e) {
                FAIL() << e.what();
            }
            // Whole and keyed streams expand to their data.
            const bool intact = v.CountDelta == 0 && v.Cut == 0 && v.Flip == 0;
            if (intact && (v.Selector == 0 || v.Selector == kKeyed)) {
                const TFuzzExpandRecord r = FuzzExpandRecorded(kExpanders, selector, count, 0, 0, 0, key, s);
                EXPECT_EQ(r.Bytes, data);
            }
        }
    }
    // The variants reach the refusals as well as clean ends.
    EXPECT_GT(outcomes[""], 0);
    EXPECT_GT(outcomes["EUnableToCompress"], 0);
    if (method == kMethodLH5) {
        EXPECT_GT(outcomes["ELZHBadDecodeTable"], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ExpandDifferential, testing::Values(kMethodLH5, kMethodLZH),
                         [](const testing::TestParamInfo<uint8_t>& method) {
                             return std::string(method.param == kMethodLZH ? "LZH" : "LH5");
                         });

}  // namespace
