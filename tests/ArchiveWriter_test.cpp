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

} // namespace
