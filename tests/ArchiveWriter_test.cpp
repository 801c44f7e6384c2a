// Writing archives: exact bytes of a small stored archive, and archives
// whose entries read back through the component with every method.
#include <gtest/gtest.h>

#include "instcompress/ArchiveWriter.h"

using namespace zki;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TPreparedEntry Prepare(const TZKInstCompress& settings, const std::string& name, const std::vector<uint8_t>& data,
                       uint8_t method)
{
    return PrepareEntry(settings, name, data.data(), static_cast<int32_t>(data.size()), method, 0x5A210000u);
}

TEST(ArchiveWriter, StoredArchiveBytes)
{
    TZKInstCompress settings;
    TMemoryStream out;
    TArchiveWriter writer(out, settings, "NON");
    writer.Add(Prepare(settings, "a\\b", Bytes("abc"), kMethodNON));
    writer.Finish();
    // Archive header: magic, "NON", TotalSize 3, type 1, Reserved 0, KeyFlag 0.
    const std::vector<uint8_t> header = {0x53, 0x50, 0x49, 0x53, 0x1A, 0x4E, 0x4F, 0x4E, 0x03, 0x00, 0x00,
                                         0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Entry header: name length 3, date-time, attributes 0x20, sizes 3 and 3,
    // method 0, checksum 294, KeyFlag 0; then the name and the data.
    const std::vector<uint8_t> entry = {0x03, 0x00, 0x00, 0x00, 0x21, 0x5A, 0x20, 0x00, 0x03, 0x00, 0x00,
                                        0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x26, 0x01, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 'a',  '\\', 'b',  'a',  'b',  'c'};
    std::vector<uint8_t> expected = header;
    expected.insert(expected.end(), entry.begin(), entry.end());
    EXPECT_EQ(out.Bytes(), expected);
}

TEST(ArchiveWriter, IncompressibleEntryIsStored)
{
    TZKInstCompress settings;
    settings.SetKey(77);
    for (uint8_t method : {kMethodLZH, kMethodLH5}) {
        const auto entry = Prepare(settings, "x", Bytes("q"), method);
        EXPECT_EQ(entry.Header.Method, kMethodNON);
        EXPECT_EQ(entry.Header.KeyFlag, 0);  // stored entries are never keyed
        EXPECT_EQ(entry.Header.Checksum, 'q');
        EXPECT_EQ(entry.Stored, Bytes("q"));
    }
}

TEST(ArchiveWriter, RefusesMethodsItCannotWrite)
{
    TZKInstCompress settings;
    try {
        Prepare(settings, "x", Bytes("abc"), kMethodRLE);
        FAIL() << "no exception";
    } catch (const EUnrecognizedCompressionMethod& e) {
        EXPECT_EQ(e.Message(), "RLE compression disabled in this build");
    }
    EXPECT_THROW(Prepare(settings, "x", Bytes("abc"), kMethodCUS), EUnrecognizedCompressionMethod);
}

TEST(ArchiveWriter, RefusesWhatTheFormatCannotHold)
{
    TZKInstCompress settings;
    const std::vector<uint8_t> data = Bytes("abc");
    struct {
        const char* what;
        std::string name;
        int32_t size;
        std::string message;
    } const cases[] = {
        {"name of 32768 bytes", std::string(32768, 'n'), 3, "entry name too long: " + std::string(32768, 'n')},
        {"negative size", "big.bin", -1, "entry too large: big.bin"},
    };
    for (const auto& c : cases) {
        try {
            PrepareEntry(settings, c.name, data.data(), c.size, kMethodNON, 0);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const EArchiveLimit& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
    // The longest name the 16-bit field holds is taken.
    EXPECT_EQ(PrepareEntry(settings, std::string(32767, 'n'), data.data(), 3, kMethodNON, 0).Header.NameLength, 32767);
}

TEST(ArchiveWriter, RefusesEntriesPastTwoGibibytesInAll)
{
    TZKInstCompress settings;
    TMemoryStream out;
    TArchiveWriter writer(out, settings, "NON");
    // Entries whose headers claim large sizes; their stored data is empty.
    TPreparedEntry large = Prepare(settings, "large", {}, kMethodNON);
    large.Header.ExpandedSize = INT32_MAX - 1;
    writer.Add(large);
    TPreparedEntry one = Prepare(settings, "one", Bytes("a"), kMethodNON);
    writer.Add(one);  // exactly INT32_MAX in all: still fits TotalSize
    const int64_t written = out.Size();
    try {
        writer.Add(one);
        FAIL() << "no exception";
    } catch (const EArchiveLimit& e) {
        EXPECT_EQ(e.Message(), "archive too large: the sizes of its entries pass 2 GiB");
    }
    EXPECT_EQ(out.Size(), written);  // nothing of the refused entry was written
    EXPECT_EQ(writer.TotalSize(), INT32_MAX);
}

// The three ways of adding an entry give the same bytes, for entries that
// shrink, that do not, empty ones and keyed ones.
TEST(ArchiveWriter, StreamedAndCompressedEntriesMatchPreparedOnes)
{
    std::vector<uint8_t> noise(30000);
    uint32_t state = 12345;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    std::string text;
    while (text.size() < 70000) text += "the archive writer streams each entry; ";
    struct {
        const char* what;
        std::vector<uint8_t> data;
        uint8_t method;
        int32_t key;
    } const cases[] = {
        {"text, LH5", Bytes(text), kMethodLH5, 0},
        {"text, LZH, keyed", Bytes(text), kMethodLZH, 0x1234567},
        {"noise, LH5 (stored)", noise, kMethodLH5, 0},
        {"noise, LZH, keyed (stored, not keyed)", noise, kMethodLZH, 99},
        {"empty, LH5", {}, kMethodLH5, 0},
        {"text, NON", Bytes(text), kMethodNON, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZKInstCompress settings;
        settings.SetKey(c.key);
        const int32_t size = static_cast<int32_t>(c.data.size());
        const TPreparedEntry tail = Prepare(settings, "tail", Bytes("t"), kMethodNON);
        TMemoryStream prepared;
        {
            TArchiveWriter writer(prepared, settings);
            writer.Add(Prepare(settings, "dir\\file", c.data, c.method));
            writer.Add(tail);  // an empty entry may not end an archive
            writer.Finish();
        }
        TMemoryStream streamed;
        {
            TArchiveWriter writer(streamed, settings);
            TMemoryStream source(c.data);
            const TEntryHeader header =
                writer.AddFromStream(settings, "dir\\file", source, size, c.method, 0x5A210000u);
            EXPECT_EQ(header.CompressedSize,
                      static_cast<int32_t>(streamed.Size()) - kArchiveHeaderSize - kEntryHeaderSize - 8);
            writer.Add(tail);  // an empty entry may not end an archive
            writer.Finish();
        }
        EXPECT_EQ(streamed.Bytes(), prepared.Bytes());
        TMemoryStream compressedThenAdded;
        {
            TArchiveWriter writer(compressedThenAdded, settings);
            TMemoryStream source(c.data), stored;
            const TCompressedEntry compressed = CompressEntry(settings, "dir\\file", source, size, c.method, stored);
            stored.SetPosition(0);
            source.SetPosition(0);
            if (compressed.Shrunk)
                writer.AddCompressed(settings, "dir\\file", compressed, stored, size, c.method, 0x5A210000u);
            else
                writer.AddFromStream(settings, "dir\\file", source, size, kMethodNON, 0x5A210000u);
            writer.Add(tail);  // an empty entry may not end an archive
            writer.Finish();
        }
        EXPECT_EQ(compressedThenAdded.Bytes(), prepared.Bytes());
    }
}

// Readers stop once the entries' sizes add up to TotalSize, so an empty
// entry behind the last data would never be read: the writer refuses to
// finish such an archive, naming the entry, and takes empty entries first.
TEST(ArchiveWriter, EmptyEntriesMustNotEndTheArchive)
{
    struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;  // name, data
        std::string refused;                                       // the entry named, or empty when the archive is fine
    } const cases[] = {
        {"empty first", {{"empty", ""}, {"data", "abc"}}, ""},
        {"empty between", {{"a", "abc"}, {"empty", ""}, {"b", "def"}}, ""},
        {"empty last", {{"data", "abc"}, {"empty1", ""}, {"empty2", ""}}, "empty1"},
        {"empty alone", {{"empty", ""}}, "empty"},
        {"nothing at all", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZKInstCompress settings;
        TMemoryStream archive;
        TArchiveWriter writer(archive, settings);
        for (const auto& [name, data] : c.entries) writer.Add(Prepare(settings, name, Bytes(data), kMethodNON));
        if (!c.refused.empty()) {
            try {
                writer.Finish();
                ADD_FAILURE() << "Finish accepted an archive that ends with an empty entry";
            } catch (const EArchiveLimit& error) {
                EXPECT_NE(error.Message().find("where readers stop (at its total size): " + c.refused),
                          std::string::npos)
                    << error.Message();
            }
            continue;
        }
        writer.Finish();
        archive.SetPosition(0);
        std::vector<std::string> read;
        settings.WalkArchive(archive, [&](const TEntryHeader&, const std::string& name, TStream&, const std::string&) {
            read.push_back(name);
        });
        EXPECT_EQ(read.size(), c.entries.size()) << "every entry is reached by the walk";
    }
}

// What the sizes and the method tell in advance is refused before a byte of
// the entry is written.
TEST(ArchiveWriter, StreamedEntryIsRefusedBeforeItIsWritten)
{
    struct {
        const char* what;
        std::string name;
        int32_t size;
        uint8_t method;
        int32_t margin;
        int32_t before;  // the size an entry ahead of it claims
        std::string message;
    } const cases[] = {
        {"name of 32768 bytes", std::string(32768, 'n'), 3, kMethodLH5, 0, 0,
         "entry name too long: " + std::string(32768, 'n')},
        {"negative size", "big.bin", -1, kMethodLH5, 0, 0, "entry too large: big.bin"},
        {"sizes pass 2 GiB - 1 in all", "last.bin", 2, kMethodNON, 0, INT32_MAX - 1,
         "archive too large: the sizes of its entries pass 2 GiB"},
        {"RLE", "x", 3, kMethodRLE, 0, 0, "RLE compression disabled in this build"},
        {"negative margin", "x", 3, kMethodLH5, -1, 0, "entry too large: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZKInstCompress settings;
        settings.SetCompressMargin(c.margin);
        TMemoryStream out;
        TArchiveWriter writer(out, settings, "NON");
        TPreparedEntry ahead = Prepare(settings, "ahead", {}, kMethodNON);
        ahead.Header.ExpandedSize = c.before;  // its data left out
        writer.Add(ahead);
        const int64_t written = out.Size();
        TMemoryStream source(Bytes("abc"));
        try {
            writer.AddFromStream(settings, c.name, source, c.size, c.method, 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(out.Size(), written);
        EXPECT_EQ(source.Position(), 0);
    }
}

// A source that holds fewer bytes than the entry claims is an error, not a
// short entry.
TEST(ArchiveWriter, StreamedEntryNeedsItsWholeSource)
{
    for (uint8_t method : {kMethodNON, kMethodLH5}) {
        SCOPED_TRACE(static_cast<int>(method));
        TZKInstCompress settings;
        TMemoryStream out;
        TArchiveWriter writer(out, settings);
        TMemoryStream source(Bytes("abc"));
        EXPECT_THROW(writer.AddFromStream(settings, "x", source, 4, method, 0), EReadError);
    }
}

}  // namespace
