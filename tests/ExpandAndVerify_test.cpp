// The component's checked expansion of one entry (ExpandAndVerifyEntry):
// ExpandEntry's key and checksum rules, and what the tools add to them -
// methods it refuses, the sum of a stored entry, the size, and the output
// held near the size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/InstCompress.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Bytes(const std::string& s) { return TBytes(s.begin(), s.end()); }
int32_t Sum(const TBytes& b) { return static_cast<int32_t>(ChecksumOf(b.data(), b.size())); }

TEntryHeader Header(uint8_t method, const TBytes& stored, int32_t expandedSize, int32_t checksum, int32_t keyFlag = 0)
{
    TEntryHeader h;
    h.Method = method;
    h.CompressedSize = static_cast<int32_t>(stored.size());
    h.ExpandedSize = expandedSize;
    h.Checksum = checksum;
    h.KeyFlag = keyFlag;
    return h;
}

struct TOutcome {
    std::string error;  // "" when accepted, else the exception's class and message
    TBytes written;     // what reached the destination
    int64_t read = 0;   // stored bytes taken from the archive stream
};

TOutcome Expand(TZKInstCompress& component, const TEntryHeader& header, const TBytes& stored)
{
    TMemoryStream archive(stored);
    TMemoryStream dest;
    TOutcome out;
    try {
        component.ExpandAndVerifyEntry({dest, archive, header, "LH5"});
    } catch (const EEntryNotExpandable& e) {
        out.error = "EEntryNotExpandable: " + e.Message();
    } catch (const EBadChecksum& e) {
        out.error = "EBadChecksum: " + e.Message();
    } catch (const EInvalidKey& e) {
        out.error = "EInvalidKey: " + e.Message();
    }
    out.written = dest.Bytes();
    out.read = archive.Position();
    return out;
}

// Run-length stream: 'A', then runs repeating the previous byte ('A' first,
// then the escape itself) 254 times each.
TBytes LongRuns(int runs)
{
    TBytes stream = {0x41};
    for (int i = 0; i < runs; ++i) stream.insert(stream.end(), {0x94, 0xFF});
    return stream;
}

// With an OnExpand handler (a further method), method 3 entries go to it,
// and what it writes is held to the header: its sum and its count.
TEST(ExpandAndVerifyEntry, MethodThreeGoesToTheHandlerAndIsChecked)
{
    const TBytes abc = Bytes("abc");
    const struct {
        const char* what;
        int32_t copy;  // how many stored bytes the handler writes
        int32_t size;  // the header's ExpandedSize
        std::string error;
    } cases[] = {
        {"all", 3, 3, ""},
        {"too few", 2, 3, "EEntryNotExpandable: the entry expanded to 2 bytes, its header gives 3"},
        {"wrong sum", 3, 3, "EBadChecksum: Bad checksum during expansion -- data may be invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZKInstCompress component;
        component.SetOnExpand([&](TStream& dest, TStream& source, int32_t, int32_t, const std::string&, int32_t& sum) {
            uint8_t bytes[3];
            source.ReadBuffer(bytes, c.copy);
            dest.WriteBuffer(bytes, c.copy);
            sum = static_cast<int32_t>(ChecksumOf(bytes, static_cast<size_t>(c.copy)));
        });
        // The sum of what the handler writes, but for the wrong-sum case.
        const uint32_t sum = static_cast<uint32_t>(Sum(TBytes(abc.begin(), abc.begin() + c.copy))) +
                             (c.error.find("EBadChecksum") == 0 ? 1 : 0);
        const TOutcome out = Expand(component, Header(kMethodCUS, abc, c.size, sum), abc);
        EXPECT_EQ(out.error, c.error);
    }
}

TEST(ExpandAndVerifyEntry, Table)
{
    const TBytes abc = Bytes("abc");
    const TBytes aaa = Bytes("AAA");
    const TBytes rle = {0x41, 0x94, 0x03};  // AAA
    const std::string badSum = "EBadChecksum: Bad checksum during expansion -- data may be invalid";
    struct TCase {
        const char* what;
        TEntryHeader header;
        TBytes stored;
        std::string error;
        TBytes written;
    };
    const TCase cases[] = {
        {"stored", Header(kMethodNON, abc, 3, Sum(abc)), abc, "", abc},
        {"stored, wrong sum", Header(kMethodNON, abc, 3, Sum(abc) + 1), abc, badSum, abc},
        {"stored, size differs", Header(kMethodNON, abc, 4, Sum(abc)), abc,
         "EEntryNotExpandable: the entry expanded to 3 bytes, its header gives 4", abc},
        {"stored, empty", Header(kMethodNON, {}, 0, 0), {}, "", {}},
        {"run-length", Header(kMethodRLE, rle, 3, Sum(aaa)), rle, "", aaa},
        {"run-length, wrong sum", Header(kMethodRLE, rle, 3, Sum(aaa) - 1), rle, badSum, aaa},
        {"run-length, size differs", Header(kMethodRLE, rle, 2, Sum(aaa)), rle,
         "EEntryNotExpandable: the entry expanded to 3 bytes, its header gives 2", aaa},
        {"custom method",
         Header(kMethodCUS, abc, 3, Sum(abc)),
         abc,
         "EEntryNotExpandable: entry method CUS cannot be expanded by this program",
         {}},
        {"method 5",
         Header(5, abc, 3, Sum(abc)),
         abc,
         "EEntryNotExpandable: entry method 5 cannot be expanded by this program",
         {}},
        {"method 255",
         Header(255, abc, 3, Sum(abc)),
         abc,
         "EEntryNotExpandable: entry method 255 cannot be expanded by this program",
         {}},
        {"keyed without a key",
         Header(kMethodRLE, rle, 3, Sum(aaa), 2),
         rle,
         "EInvalidKey: File locked -- valid key required",
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TZKInstCompress component;  // no OnExpand: method 3 is refused
        const TOutcome out = Expand(component, c.header, c.stored);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.written, c.written);
        if (c.written.empty() && !c.error.empty()) {
            EXPECT_EQ(out.read, 0) << "refused before reading";
        }
    }
}

TEST(ExpandAndVerifyEntry, CompressedEntriesPass)
{
    const TBytes text = Bytes(std::string(3000, 'x') + "tail of the entry");
    for (const uint8_t method : {kMethodLZH, kMethodLH5}) {
        for (const int32_t key : {0, 0x13572468}) {
            SCOPED_TRACE(std::string(kMethodIDs[method]) + " key " + std::to_string(key));
            TZKInstCompress component;
            component.SetKey(key);
            const TPreparedEntry entry =
                PrepareEntry(component, "e", text.data(), static_cast<int32_t>(text.size()), method, 0);
            ASSERT_EQ(entry.Header.Method, method);
            const TOutcome out = Expand(component, entry.Header, entry.Stored);
            EXPECT_EQ(out.error, "");
            EXPECT_EQ(out.written, text);
            EXPECT_EQ(out.read, static_cast<int64_t>(entry.Stored.size()));
        }
    }
}

// A run-length stream has no length of its own. Within ExpandedSize plus
// the longest match it is expanded in full and then held to its size; past
// that it is stopped where it stands.
TEST(ExpandAndVerifyEntry, RunLengthOutputIsHeldNearTheSize)
{
    const TBytes stream = LongRuns(2);  // 1 + 254 + 254 bytes
    const int32_t expanded = 1 + 2 * 254;
    TBytes bytes(1 + 254, 'A');
    bytes.insert(bytes.end(), 254, 0x94);
    const int32_t sum = Sum(bytes);
    struct TCase {
        int32_t claimed;
        std::string error;
    };
    const TCase cases[] = {
        {expanded, ""},
        {expanded - 255, "EEntryNotExpandable: the entry expanded to 509 bytes, its header gives 254"},
        {expanded - 256, "EEntryNotExpandable: the entry expands to more than the 253 bytes its header gives"},
        {0, "EEntryNotExpandable: the entry expands to more than the 0 bytes its header gives"},
        {-1, "EEntryNotExpandable: the entry expands to more than the -1 bytes its header gives"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.claimed);
        TZKInstCompress component;
        const TOutcome out = Expand(component, Header(kMethodRLE, stream, c.claimed, sum), stream);
        EXPECT_EQ(out.error, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(out.written, bytes);
        }
    }
}

// ExpandEntry itself keeps the component's rules: no size test, no sum for
// a stored entry, and no limit below 0x7FFFFFFF bytes.
TEST(ExpandAndVerifyEntry, ExpandEntryKeepsItsOwnRules)
{
    const TBytes stream = LongRuns(2);
    TBytes bytes(1 + 254, 'A');
    bytes.insert(bytes.end(), 254, 0x94);
    const TBytes abc = Bytes("abc");
    struct TCase {
        const char* what;
        TEntryHeader header;
        TBytes stored;
        TBytes written;
    };
    const TCase cases[] = {
        {"run-length past its size", Header(kMethodRLE, stream, 0, Sum(bytes)), stream, bytes},
        {"stored with a wrong sum and size", Header(kMethodNON, abc, 7, 1), abc, abc},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TZKInstCompress component;
        TMemoryStream archive(c.stored);
        TMemoryStream dest;
        component.ExpandEntry({dest, archive, c.header, "LH5"});
        EXPECT_EQ(dest.Bytes(), c.written);
    }
}

}  // namespace
