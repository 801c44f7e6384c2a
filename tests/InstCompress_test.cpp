// The archive component: header reading and its errors, the entry walk,
// name matching, and the key and checksum rules of ExpandEntry.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/InstCompress.h"
#include "instcompress/InstCompressIntf.h"
#include "platform/ByteOrder.h"
#include "support/LhaLevel0.h"
#include "support/ScratchDirectory.h"

using namespace zki;

namespace {

// Raw archive bytes built field by field, so that tests can write what the
// writer never would.
struct TRawArchive {
    // The archive image under construction. Entry calls append to it, so the archive header always
    // comes first.
    std::vector<uint8_t> bytes;

    // Encodes one archive header from a total size, a three-character method id and an archive
    // type. Tests pass a bad id or type to reach each error.
    explicit TRawArchive(int32_t totalSize, const char* id = "NON", uint8_t type = 1)
    {
        TArchiveHeader h;
        h.Magic = {'S', 'P', 'I', 'S', 0x1A};
        // Exactly three characters are copied, the width of the header's id.
        std::copy(id, id + 3, h.CompressID.begin());
        h.TotalSize = totalSize;
        h.ArchiveType = type;
        const auto image = h.Encode();
        bytes.assign(image.begin(), image.end());
    }
    // Appends an entry header, then the name bytes, then the stored data. The compressed size
    // comes from the data, but the expanded size, checksum and key flag are taken as given, so
    // they may contradict the data.
    TRawArchive& Entry(const std::string& name, const std::vector<uint8_t>& stored, uint8_t method,
                       int32_t expandedSize, int32_t checksum, int32_t keyFlag = 0)
    {
        TEntryHeader h;
        h.NameLength = static_cast<int16_t>(name.size());
        h.ExpandedSize = expandedSize;
        h.CompressedSize = static_cast<int32_t>(stored.size());
        h.Method = method;
        h.Checksum = checksum;
        h.KeyFlag = keyFlag;
        const auto image = h.Encode();
        bytes.insert(bytes.end(), image.begin(), image.end());
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        return *this;
    }
    // A stored entry with its true checksum.
    TRawArchive& Stored(const std::string& name, const std::string& text)
    {
        // The expanded size equals the data size and the checksum is computed from the same bytes,
        // so the entry passes unless a test damages it.
        const std::vector<uint8_t> data(text.begin(), text.end());
        return Entry(name, data, kMethodNON, static_cast<int32_t>(data.size()),
                     static_cast<int32_t>(ChecksumOf(data.data(), data.size())));
    }
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The plain checksum of a text, as an unkeyed entry's header stores it.
int32_t Sum(const std::string& s) { return static_cast<int32_t>(ChecksumOf(Bytes(s).data(), s.size())); }

// RLE stream of a text without escape bytes: the text itself.
std::vector<uint8_t> Rle(const std::string& s) { return Bytes(s); }

// Write puts every archive at the same path in the test's scratch directory, so each call replaces
// the previous archive.
class ExtractTest : public ::testing::Test {
protected:
    std::string Write(const std::vector<uint8_t>& bytes)
    {
        const std::string path = scratch_.P("a.zki");
        WriteWholeFile(path, bytes);
        return path;
    }
    // Runs ExtractFile into a fresh memory stream and returns what was written to it. This
    // overload takes a component so a test can set a key or handlers first.
    std::string Extract(TZKInstCompress& component, const std::vector<uint8_t>& archive, const std::string& name)
    {
        TMemoryStream dest;
        component.ExtractFile(Write(archive), dest, name);
        return std::string(dest.Bytes().begin(), dest.Bytes().end());
    }
    std::string Extract(const std::vector<uint8_t>& archive, const std::string& name)
    {
        TZKInstCompress component;
        return Extract(component, archive, name);
    }

    const TScratchDirectory scratch_ {"zki-component-"};
};

// The cases show the order of the checks: the magic is tested before the archive type, and the
// type before the method id, so a header with two faults reports the earlier one.
TEST(ArchiveHeader, ErrorsInTheirOrder)
{
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;  // nullptr: no exception
    } const cases[] = {
        {"valid", TRawArchive(0, "LH5").bytes, nullptr},
        {"magic byte 5 wrong",
         [] {
             auto b = TRawArchive(0, "LH5").bytes;
             b[4] = 0x1B;
             return b;
         }(),
         "Can't recognize compressed file header"},
        {"magic before type",
         [] {
             auto b = TRawArchive(0, "LH5", 2).bytes;
             b[0] = 's';
             return b;
         }(),
         "Can't recognize compressed file header"},
        {"type 0", TRawArchive(0, "LH5", 0).bytes, "Archive type must be caMulti"},
        {"type 2", TRawArchive(0, "LH5", 2).bytes, "Archive type must be caMulti"},
        {"type before method", TRawArchive(0, "XYZ", 2).bytes, "Archive type must be caMulti"},
        {"lower-case id", TRawArchive(0, "lh5").bytes, "Unrecognized compression method: \"lh5\" in header"},
        {"20 bytes: empty archive", std::vector<uint8_t>(20, 0xEE), nullptr},
    };
    for (const auto& c : cases) {
        TZKInstCompress component;
        TMemoryStream stream(c.bytes);
        TArchiveHeader h;
        std::string id;
        if (!c.message) {
            EXPECT_NO_THROW(component.ReadArchiveHeader(stream, h, id)) << c.what;
            continue;
        }
        // An exception that is not an Exception escapes and fails the test.
        try {
            component.ReadArchiveHeader(stream, h, id);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
}

// Twenty bytes are too short for a header and count as an empty archive. The header keeps its
// defaults, id is given three characters, and nothing is read, so the position stays at 0.
TEST(ArchiveHeader, ShortStreamGivesDefaultHeaderWithoutReading)
{
    TZKInstCompress component;
    TMemoryStream stream(std::vector<uint8_t>(20, 0xEE));
    TArchiveHeader h;
    std::string id = "whatever";
    component.ReadArchiveHeader(stream, h, id);
    EXPECT_EQ(h.TotalSize, 0);
    EXPECT_EQ(h.ArchiveType, 1);
    EXPECT_TRUE(h.HasMagic());
    EXPECT_EQ(id.size(), 3u);
    EXPECT_EQ(stream.Position(), 0);
}

// The built-in ids map to fixed numbers (NON 0, CUS 3, LH5 4) without asking the handler. Any
// other id goes to the handler, and one it recognizes maps to 3 like CUS, so calls counts only ZIP
// and lh5.
TEST(ArchiveHeader, RecognizeMethod)
{
    TZKInstCompress component;
    int calls = 0;
    component.SetOnRecognize([&](const std::string& id, bool& recognized) {
        ++calls;
        recognized = id == "ZIP";
    });
    EXPECT_EQ(component.RecognizeMethod("NON"), 0);
    EXPECT_EQ(component.RecognizeMethod("LH5"), 4);
    EXPECT_EQ(component.RecognizeMethod("CUS"), 3);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(component.RecognizeMethod("ZIP"), 3);
    // The handler refuses lh5 because the comparison is case-sensitive, so the call throws.
    EXPECT_THROW(component.RecognizeMethod("lh5"), EUnrecognizedCompressionMethod);
    EXPECT_EQ(calls, 2);
}

// A positive key sets key flag 2, while zero or a negative key leaves it at 0. The method id is
// cut to its first three characters.
TEST(ArchiveHeader, MakeArchiveHeaderKeyFlag)
{
    struct {
        int32_t key, keyFlag;
    } const cases[] = {{1, 2}, {INT32_MAX, 2}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        TZKInstCompress component;
        component.SetKey(c.key);
        const TArchiveHeader h = component.MakeArchiveHeader("LH5xyz", 42, 1);
        EXPECT_EQ(h.KeyFlag, c.keyFlag) << c.key;
        EXPECT_EQ(std::string(h.CompressID.begin(), h.CompressID.end()), "LH5");
        EXPECT_EQ(h.TotalSize, 42);
        EXPECT_EQ(h.Reserved, 0);
    }
}

TEST(EntryHeader, ReadResults)
{
    // A header with a name length of 3, followed by the name. Later cases cut it short or change
    // the length.
    TEntryHeader full;
    full.NameLength = 3;
    auto image = full.Encode();
    std::vector<uint8_t> withName(image.begin(), image.end());
    withName.insert(withName.end(), {'a', 'b', 'c'});

    TEntryHeader empty;
    auto emptyImage = empty.Encode();
    TEntryHeader negative;
    negative.NameLength = -1;
    auto negativeImage = negative.Encode();

    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool result;
        std::string name;
    } const cases[] = {
        {"name read", withName, true, "abc"},
        {"empty name", std::vector<uint8_t>(emptyImage.begin(), emptyImage.end()), true, ""},
        {"name cut short", std::vector<uint8_t>(withName.begin(), withName.end() - 1), false, ""},
        {"header cut short", std::vector<uint8_t>(image.begin(), image.end() - 1), false, ""},
        {"negative name length", std::vector<uint8_t>(negativeImage.begin(), negativeImage.end()), false, ""},
    };
    // ReadEntryHeader answers false for a short header, a short name or a negative name length.
    // The name is compared only when it answers true.
    for (const auto& c : cases) {
        TZKInstCompress component;
        TMemoryStream stream(c.bytes);
        TEntryHeader h;
        std::string name = "unchanged";
        EXPECT_EQ(component.ReadEntryHeader(stream, h, name), c.result) << c.what;
        if (c.result) {
            EXPECT_EQ(name, c.name) << c.what;
        }
    }
}

// Case is folded for ASCII letters only. Every matching entry is written in archive order, so two
// names that differ only in case give "onetwo". The accented names differ only in the case of a
// non-ASCII letter, so they do not match.
TEST_F(ExtractTest, NamesMatchFoldingOnlyAsciiLetters)
{
    const auto archive = TRawArchive(12)
                             .Stored("Installer\\VXInstall.exe", "one")
                             .Stored("other", "xx")
                             .Stored("INSTALLER\\vxinstall.EXE", "two")
                             .Stored("\xC9t\xE9", "four")
                             .bytes;
    EXPECT_EQ(Extract(archive, "installer\\vxinstall.exe"), "onetwo");
    EXPECT_EQ(Extract(archive, "OTHER"), "xx");
    EXPECT_EQ(Extract(archive, "\xE9t\xE9"), "");  // accented letters are not folded
    EXPECT_EQ(Extract(archive, "missing"), "");
}

// A total size of 4 is used up by the first entry's four bytes, so the second entry of the same
// name is never reached. A total of 0 reaches no entry at all.
TEST_F(ExtractTest, TotalSizeEndsTheWalk)
{
    const auto archive = TRawArchive(4).Stored("a", "1234").Stored("a", "5678").bytes;
    EXPECT_EQ(Extract(archive, "a"), "1234");
    const auto none = TRawArchive(0).Stored("a", "1234").bytes;
    EXPECT_EQ(Extract(none, "a"), "");
    // Entries of size 0 behind the total are never reached.
    const auto zeros = TRawArchive(4).Stored("a", "1234").Stored("b", "").bytes;
    EXPECT_EQ(Extract(zeros, "b"), "");
}

// Files too short for an archive header, the empty one included, give no output and no error.
TEST_F(ExtractTest, ShortFilesAreEmptyArchives)
{
    EXPECT_EQ(Extract(std::vector<uint8_t>(20, 0), "a"), "");
    EXPECT_EQ(Extract(std::vector<uint8_t>(), "a"), "");
}

TEST_F(ExtractTest, NegativeCompressedSizeIsRefused)
{
    // The entry is built with no data. Then the compressed-size field, at offset 12 into the entry
    // header, is overwritten with -26.
    const auto archive = TRawArchive(10).Entry("a", {}, kMethodNON, 5, 0).bytes;
    auto bytes = archive;
    PutLE32(&bytes[kArchiveHeaderSize + 12], static_cast<uint32_t>(-26));
    TZKInstCompress component;
    TMemoryStream dest;
    EXPECT_THROW(component.ExtractFile(Write(bytes), dest, "a"), EInvalidHeader);
}

// The open error carries the archive's path, so its message names the file.
TEST_F(ExtractTest, MissingFileNamesTheFile)
{
    TZKInstCompress component;
    TMemoryStream dest;
    try {
        component.ExtractFile(scratch_.P("nowhere.zki"), dest, "a");
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("nowhere.zki"), std::string::npos) << e.Message();
    }
}

TEST_F(ExtractTest, StoredEntryCutShortIsAReadError)
{
    // The header promises 10 stored bytes, but only 7 follow once 3 are cut.
    auto archive = TRawArchive(10).Stored("a", "0123456789").bytes;
    archive.resize(archive.size() - 3);
    EXPECT_THROW(Extract(archive, "a"), EReadError);
}

// Outcome of expanding one entry under a key and checksum combination.
TEST_F(ExtractTest, KeyAndChecksumRules)
{
    const std::string text = "hello";
    const int32_t sum = Sum(text);
    const int32_t key = 0x01020304;
    std::vector<uint8_t> scrambled = Bytes(text);
    // Each byte is XORed with one byte of the key, lowest byte first and repeating every 4 bytes:
    // byte 0 with 0x04, byte 1 with 0x03, and byte 4 with 0x04 again.
    for (size_t i = 0; i < scrambled.size(); ++i) scrambled[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));

    enum class TOutcome { Ok, BadChecksum, InvalidKey };
    // Flag 2 marks scrambled data, and flag 1 marks keyed data stored plain. A keyed entry expects
    // the plain sum plus the key but also accepts the plain sum, and its failures read as a wrong
    // key. A negative flag counts as unkeyed. Method 0 is copied with no checksum test at all. A
    // custom entry with no handler passes only with checksum 0. For method 9, a checksum equal to
    // the key alone passes.
    struct {
        const char* what;
        uint8_t method;
        std::vector<uint8_t> stored;
        int32_t checksum, keyFlag, key;
        TOutcome outcome;
    } const cases[] = {
        {"plain", kMethodRLE, Rle(text), sum, 0, 0, TOutcome::Ok},
        {"plain, wrong sum", kMethodRLE, Rle(text), sum + 1, 0, 0, TOutcome::BadChecksum},
        {"plain with a key set", kMethodRLE, Rle(text), sum, 0, key, TOutcome::Ok},
        {"keyed, right key", kMethodRLE, scrambled, sum + key, 2, key, TOutcome::Ok},
        {"keyed, plain sum accepted", kMethodRLE, scrambled, sum, 2, key, TOutcome::Ok},
        {"keyed, no key", kMethodRLE, scrambled, sum + key, 2, 0, TOutcome::InvalidKey},
        {"keyed, wrong key", kMethodRLE, scrambled, sum + key, 2, key + 1, TOutcome::InvalidKey},
        {"flag 1: keyed but not scrambled", kMethodRLE, Rle(text), sum + key, 1, key, TOutcome::Ok},
        {"flag 1 without key", kMethodRLE, Rle(text), sum, 1, 0, TOutcome::InvalidKey},
        {"negative flag is not keyed", kMethodRLE, Rle(text), sum + 1, -5, 0, TOutcome::BadChecksum},
        {"method 0 keyed is copied without test", kMethodNON, Bytes(text), 12345, 2, 0, TOutcome::Ok},
        {"custom without handler, checksum 0", kMethodCUS, Bytes(text), 0, 0, 0, TOutcome::Ok},
        {"custom without handler, checksum set", kMethodCUS, Bytes(text), sum, 0, 0, TOutcome::BadChecksum},
        {"method 9, keyed, checksum = key", 9, Bytes(text), key, 1, key, TOutcome::Ok},
    };
    // Each case uses a fresh component, so a key never carries over from an earlier case.
    for (const auto& c : cases) {
        TZKInstCompress component;
        component.SetKey(c.key);
        // The total and expanded sizes are both 5, the text's length, so exactly this one entry is
        // walked.
        const auto archive = TRawArchive(5).Entry("e", c.stored, c.method, 5, c.checksum, c.keyFlag).bytes;
        // An exception of any other type escapes and fails the test. Both expected types must also
        // carry their fixed messages.
        try {
            Extract(component, archive, "e");
            EXPECT_EQ(c.outcome, TOutcome::Ok) << c.what;
        } catch (const EBadChecksum& e) {
            EXPECT_EQ(c.outcome, TOutcome::BadChecksum) << c.what;
            EXPECT_EQ(e.Message(), "Bad checksum during expansion -- data may be invalid");
        } catch (const EInvalidKey& e) {
            EXPECT_EQ(c.outcome, TOutcome::InvalidKey) << c.what;
            EXPECT_EQ(e.Message(), "File locked -- valid key required");
        }
    }
}

TEST_F(ExtractTest, KeyedEntryWithoutKeyReadsNothing)
{
    // Compressed size far beyond the file: reading would raise a read error.
    auto archive = TRawArchive(5).Entry("e", Bytes("xy"), kMethodLH5, 5, 0, 2).bytes;
    // Offset 12 into the entry header is the compressed size. The error must still be EInvalidKey,
    // and nothing must reach the destination.
    PutLE32(&archive[kArchiveHeaderSize + 12], 1000000);
    TZKInstCompress component;
    TMemoryStream dest;
    EXPECT_THROW(component.ExtractFile(Write(archive), dest, "e"), EInvalidKey);
    EXPECT_EQ(dest.Size(), 0);
}

TEST_F(ExtractTest, CustomEntriesGoToTheHandler)
{
    // Entry c is custom, with 6 stored bytes, 3 expanded bytes and checksum 42. The total of 7
    // covers those 3 and the 4 bytes of n.
    const auto archive = TRawArchive(7, "CUS").Entry("c", Bytes("abcdef"), kMethodCUS, 3, 42).Stored("n", "zzzz").bytes;
    TZKInstCompress component;
    std::string seenId;
    int32_t seenSource = 0, seenDest = 0;
    // The handler receives the method id from the archive header plus the stored and expanded
    // sizes. The checksum it sets is compared with the entry's 42.
    component.SetOnExpand([&](TStream& dest, TStream& source, int32_t sourceSize, int32_t destSize,
                              const std::string& id, int32_t& checksum) {
        seenId = id;
        seenSource = sourceSize;
        seenDest = destSize;
        uint8_t two[2];
        source.ReadBuffer(two, 2);  // reads less than its data
        dest.WriteBuffer(two, 2);
        checksum = 42;
    });
    // Only the two bytes the handler wrote come out, whatever the expanded size says.
    EXPECT_EQ(Extract(component, archive, "c"), "ab");
    EXPECT_EQ(seenId, "CUS");
    EXPECT_EQ(seenSource, 6);
    EXPECT_EQ(seenDest, 3);
    // The walk goes on behind the entry's data, whatever the handler read.
    EXPECT_EQ(Extract(component, archive, "n"), "zzzz");
}

TEST_F(ExtractTest, ExtractOneFileUsesDefaultSettings)
{
    const auto archive = TRawArchive(3).Stored("Installer\\VXInstall.exe", "exe").bytes;
    TMemoryStream dest;
    // The free function, given nullptr as its last argument, still finds the entry, matching
    // case-insensitively.
    ExtractOneFile(Write(archive), dest, "INSTALLER\\VXINSTALL.EXE", nullptr);
    EXPECT_EQ(std::string(dest.Bytes().begin(), dest.Bytes().end()), "exe");
}

// TargetPath and MakeDirectories are kept for callers of the interface but
// steer nothing: the component writes only to the stream it is handed, and
// placing files stays with the caller (package/SafeExtract.h).
TEST_F(ExtractTest, TargetPathAndMakeDirectoriesWriteNoFiles)
{
    TZKInstCompress component;
    component.SetTargetPath(scratch_.P("out"));
    component.SetMakeDirectories(true);
    const auto archive = TRawArchive(5).Stored("sub\\e.txt", "hello").bytes;
    EXPECT_EQ(Extract(component, archive, "sub\\e.txt"), "hello");
    EXPECT_FALSE(std::filesystem::exists(scratch_.P("out"))) << "the component made the target directory";
    EXPECT_FALSE(std::filesystem::exists(scratch_.P("sub"))) << "the component wrote beside the archive";
}

// The entry sum: bytes count as 0..255 into a 32-bit sum that wraps. The
// values are worked out by hand, not by the code's formula.
TEST(Checksum, KnownInputsGiveKnownSums)
{
    const std::vector<uint8_t> abc = {0x61, 0x62, 0x63};  // "abc"
    // 97 + 98 + 99 = 294.
    EXPECT_EQ(ChecksumOf(abc.data(), abc.size()), 294u);
    const std::vector<uint8_t> high = {0xFF, 0x80};  // bytes above 0x7F, not sign-extended
    // 255 + 128 = 383, so the bytes are counted unsigned.
    EXPECT_EQ(ChecksumOf(high.data(), high.size()), 383u);
    // 0xFFFFFF00 + 383 = 0x10000007F, which wraps to 0x7F.
    EXPECT_EQ(ChecksumOf(high.data(), high.size(), 0xFFFFFF00u), 0x7Fu) << "the sum wraps at 32 bits";
}

// Any one damaged byte of an entry's data is caught by its sum; the sum of
// "hello" is 532, plus the key for a keyed entry, where a sum that fails
// reads as a wrong key.
TEST_F(ExtractTest, ADamagedByteFailsTheChecksum)
{
    const int32_t key = 0x01020304;
    for (const bool keyed : {false, true}) {
        for (size_t at = 0; at < 5; ++at) {
            SCOPED_TRACE(::testing::Message() << (keyed ? "keyed" : "plain") << ", byte " << at);
            std::vector<uint8_t> stored = Bytes("hello");
            // Flipping the lowest bit changes the byte by exactly 1, so the sum is always off by
            // one.
            stored[at] ^= 0x01;  // still a letter, so still a plain RLE byte
            if (keyed) {
                // Scrambling comes after the damage, so descrambling with the right key brings
                // back the damaged byte, not the original.
                for (size_t i = 0; i < stored.size(); ++i) stored[i] ^= static_cast<uint8_t>(key >> (8 * (i % 4)));
            }
            TZKInstCompress component;
            component.SetKey(keyed ? key : 0);
            // The header carries the sum of the undamaged text, plus the key when keyed.
            const auto archive =
                TRawArchive(5).Entry("e", stored, kMethodRLE, 5, keyed ? 532 + key : 532, keyed ? 2 : 0).bytes;
            if (keyed) {
                EXPECT_THROW(Extract(component, archive, "e"), EInvalidKey);
            } else {
                EXPECT_THROW(Extract(component, archive, "e"), EBadChecksum);
            }
        }
    }
}

}  // namespace
