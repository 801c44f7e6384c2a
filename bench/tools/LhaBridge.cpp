// lha_bridge: moves one codec stream between a one-member LHA archive and a
// one-entry zki archive, byte for byte, so that bench/compare times the
// peers and zki on the very same stream.
//
//   lha_bridge to-zki PEER.lzh ORIGINAL OUT.zki
//       the first member's stream (-lh5-) as an LH5 entry of OUT.zki; the
//       entry's checksum is that of ORIGINAL, the file the member holds
//   lha_bridge to-lh1 IN.zki ORIGINAL OUT.lzh
//       the first entry's stream (LZH, unkeyed) as a -lh1- member of a
//       level-0 archive; ORIGINAL gives its size and CRC
//   lha_bridge to-lzma IN.zki OUT.lzma
//       the first solid LZMA block of IN.zki as an .lzma file (the block's
//       properties, its expanded size as 64 bits, its stream), which xz
//       reads with --format=lzma
//
// Exit status 0 on success, 1 with a message on standard error otherwise.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/InstCompress.h"
#include "instcompress/lzma/SolidLzma.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"
#include "support/LhaLevel0.h"

namespace zki {
namespace {

void PeerToZki(const std::string& peer, const std::string& original, const std::string& out)
{
    const TLhaMember member = ReadFirstLhaMember(ReadFileBytes(peer));
    if (member.method != "-lh5-")
        throw std::runtime_error(peer + ": the first member is " + member.method + ", not -lh5-");
    const std::vector<uint8_t> data = ReadFileBytes(original);
    if (data.size() != member.originalSize) throw std::runtime_error(original + " is not the file " + peer + " holds");
    TZKInstCompress settings;
    TFileStream dest(out, TFileMode::CreateExclusive);
    TArchiveWriter writer(dest, settings, "LH5");
    TCompressedEntry compressed;
    compressed.Shrunk = true;
    compressed.Sum = ChecksumOf(data.data(), data.size());
    compressed.Size = static_cast<int32_t>(member.stream.size());
    TMemoryStream stored(member.stream);
    writer.AddCompressed(settings, member.name.empty() ? "data" : member.name, compressed, stored,
                         static_cast<int32_t>(data.size()), kMethodLH5, 0);
    writer.Finish();
}

void ZkiToLh1(const std::string& in, const std::string& original, const std::string& out)
{
    TFileStream archive(in, TFileMode::OpenReadShared);
    TZKInstCompress component;
    std::vector<uint8_t> stream;
    bool found = false;
    component.WalkArchive(archive,
                          [&](const TEntryHeader& header, const std::string&, TStream& data, const std::string&) {
                              if (found) return;
                              found = true;
                              if (header.Method != kMethodLZH || header.KeyFlag != 0)
                                  throw std::runtime_error(in + ": the first entry is not an unkeyed LZH entry");
                              stream.resize(static_cast<size_t>(header.CompressedSize));
                              if (data.Read(stream.data(), header.CompressedSize) != header.CompressedSize)
                                  throw std::runtime_error(in + ": the first entry is cut short");
                          });
    if (!found) throw std::runtime_error(in + ": no entry");
    WriteWholeFile(out, MakeLhaLevel0("-lh1-", "data", stream, ReadFileBytes(original)));
}

void ZkiToLzma(const std::string& in, const std::string& out)
{
    TFileStream archive(in, TFileMode::OpenReadShared);
    TZKInstCompress component = SolidLzmaReader(0);
    std::vector<uint8_t> record;
    component.WalkArchive(
        archive, [&](const TEntryHeader& header, const std::string&, TStream& data, const std::string& compressID) {
            if (!record.empty() || compressID != kSolidLzmaId || header.Method != kMethodCUS ||
                header.CompressedSize < kSolidStartSize)
                return;
            record.resize(static_cast<size_t>(header.CompressedSize));
            if (data.Read(record.data(), header.CompressedSize) != header.CompressedSize)
                throw std::runtime_error(in + ": a solid block is cut short");
            if (record[0] != kSolidBlockStart) record.clear();
        });
    if (record.empty()) throw std::runtime_error(in + ": no solid LZMA block");
    // The record: kind, 5 bytes of properties, expanded size, stream size,
    // offset (32 bits each), then the stream.
    std::vector<uint8_t> lzma(record.begin() + 1, record.begin() + 1 + kLzmaPropsSize);
    const uint64_t expanded = GetLE32(record.data() + 6);
    for (int i = 0; i < 8; ++i) lzma.push_back(static_cast<uint8_t>(expanded >> (8 * i)));
    lzma.insert(lzma.end(), record.begin() + kSolidStartSize, record.end());
    WriteWholeFile(out, lzma);
}

}  // namespace
}  // namespace zki

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "to-zki") {
            zki::PeerToZki(args[1], args[2], args[3]);
        } else if (args.size() == 4 && args[0] == "to-lh1") {
            zki::ZkiToLh1(args[1], args[2], args[3]);
        } else if (args.size() == 3 && args[0] == "to-lzma") {
            zki::ZkiToLzma(args[1], args[2]);
        } else {
            std::fputs("usage: lha_bridge to-zki PEER.lzh ORIGINAL OUT.zki\n"
                       "       lha_bridge to-lh1 IN.zki ORIGINAL OUT.lzh\n"
                       "       lha_bridge to-lzma IN.zki OUT.lzma\n",
                       stderr);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lha_bridge: %s\n", error.what());
        return 1;
    }
    return 0;
}
