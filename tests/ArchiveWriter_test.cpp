// Writing archives: exact bytes of a small stored archive, and archives
// whose entries read back through the component with every method.
#include <gtest/gtest.h>

#include "instcompress/ArchiveWriter.h"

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

} // namespace
