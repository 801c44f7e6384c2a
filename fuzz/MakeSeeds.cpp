// Writes the seed corpora of the fuzz targets: small valid archives and
// streams made with the project's own writer and compressors, each framed
// the way its harness reads an input (see harness/*.h).
//
// Usage: zki_fuzz_seeds <corpus directory>
// Writes <corpus directory>/<target>/<name> files, a few KB per target.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/CodecEngine.h"
#include "package/PackageLayout.h"
#include "package/Manifest.h"

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }

// Some text with repeats, the kind of data packages carry.
TBytes SampleText()
{
    return Text("The installer copies each file of the package to its folder. "
                "Each file of the package is checked against its sum; "
                "a file whose sum differs is not copied. The installer copies "
                "each file of the package to its folder.\r\n");
}

// Bytes without much structure, from a small linear congruential generator.
TBytes SampleBinary(size_t size, uint32_t seed)
{
    TBytes out(size);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// Bytes with a steeply falling distribution ('a' half the time, 'b' a
// quarter, ...) and now and then any byte: the rare symbols get codes longer
// than the decode tables' direct part, so the expanders walk their trees.
TBytes SampleSkewed(size_t size, uint32_t seed)
{
    TBytes out(size);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t r = seed >> 8;
        if ((r & 63) == 0) {
            b = static_cast<uint8_t>(r >> 6);
            continue;
        }
        int k = 0;
        while (k < 15 && ((r >> (6 + k)) & 1) != 0) ++k;
        b = static_cast<uint8_t>('a' + k);
    }
    return out;
}

void AppendLE32(TBytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TBytes Concat(TBytes head, const TBytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TBytes Compress(uint8_t method, const TBytes& data)
{
    TZKInstCompress settings;
    settings.SetCompressMargin(-65536);
    TMemoryStream source(data), sink;
    int32_t sum = 0;
    RunCodec(settings, sink, source, static_cast<int32_t>(data.size()), 0, method, sum, TCodecDirection::Compress,
             false);
    return sink.Bytes();
}

// An expander input: the count, then the stream.
TBytes ExpandInput(int32_t count, const TBytes& stream)
{
    TBytes out;
    AppendLE32(out, static_cast<uint32_t>(count));
    return Concat(out, stream);
}

struct TSeedEntry {
    std::string Name;
    TBytes Data;
    uint8_t Method;
};

// An archive-walk input: flags, Key, then an archive of the entries written
// with that Key.
TBytes ArchiveInput(uint8_t flags, int32_t key, const std::vector<TSeedEntry>& entries,
                    const std::string& compressID = "LH5")
{
    TZKInstCompress settings;
    settings.SetKey(key);
    TMemoryStream archive;
    TArchiveWriter writer(archive, settings, compressID);
    for (const auto& e : entries) {
        writer.Add(PrepareEntry(settings, e.Name, e.Data.data(), static_cast<int32_t>(e.Data.size()), e.Method,
                                0x5A2B6C3Du));
    }
    writer.Finish();
    TBytes out {flags};
    AppendLE32(out, static_cast<uint32_t>(key));
    return Concat(out, archive.Bytes());
}

// An archive of one entry whose header and data are given as they are, for
// the methods the writer does not make (1 "RLE", 3 "CUS").
TBytes RawEntryArchive(uint8_t method, const TBytes& stored, int32_t expandedSize, uint32_t checksum)
{
    TZKInstCompress settings;
    TArchiveHeader ah = settings.MakeArchiveHeader("CUS", expandedSize, kArchiveTypeMulti);
    TEntryHeader eh;
    const std::string name = "Data\\Raw.bin";
    eh.NameLength = static_cast<int16_t>(name.size());
    eh.Attributes = kAttributeArchive;
    eh.ExpandedSize = expandedSize;
    eh.CompressedSize = static_cast<int32_t>(stored.size());
    eh.Method = method;
    eh.Checksum = static_cast<int32_t>(checksum);
    TBytes out {0, 1, 0, 0, 0};  // flags 0, Key 1
    const auto a = ah.Encode();
    const auto e = eh.Encode();
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), e.begin(), e.end());
    out.insert(out.end(), name.begin(), name.end());
    return Concat(out, stored);
}

void Put16At(TBytes& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32At(TBytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A stand-in Windows launcher image: a DOS header whose e_lfanew (at 0x3C)
// is 0x40, "PE\0\0", a file header, a PE32 (or PE32+) optional header with
// 16 empty data directories, then the marker.
TBytes PeImage(bool pe32Plus)
{
    const size_t nt = 0x40, optional = nt + 24, directories = pe32Plus ? 112 : 96;
    TBytes image(optional + directories + 16 * 8, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Put32At(image, 0x3C, static_cast<uint32_t>(nt));
    image[nt] = 'P';
    image[nt + 1] = 'E';
    Put16At(image, nt + 4, 0x14c);
    Put16At(image, nt + 20, static_cast<uint16_t>(directories + 16 * 8));
    Put16At(image, optional, pe32Plus ? 0x20b : 0x10b);
    Put32At(image, optional + directories - 4, 16);
    const TBytes marker = Text("ZKI_SIZEXXXX");
    image.insert(image.end(), marker.begin(), marker.end());
    image.resize(image.size() + 24, 0x90);  // P's low byte must not read as 'X', "no payload"
    return image;
}

// The package as a signer leaves it: zeros up to a multiple of 8, then a
// certificate table of one entry per length (each a WIN_CERTIFICATE header
// and stand-in bytes, padded to 8), named by the security directory.
TBytes Signed(TBytes package, bool pe32Plus, std::initializer_list<uint32_t> lengths)
{
    package.resize((package.size() + 7) / 8 * 8, 0);
    const size_t tableAt = package.size();
    for (const uint32_t length : lengths) {
        TBytes entry(length, 0x30);
        Put32At(entry, 0, length);
        Put16At(entry, 4, 0x0200);
        Put16At(entry, 6, 0x0002);
        entry.resize((length + 7) / 8 * 8, 0);
        package = Concat(package, entry);
    }
    const size_t security = 0x40 + 24 + (pe32Plus ? 112 : 96) + 4 * 8;
    Put32At(package, security, static_cast<uint32_t>(tableAt));
    Put32At(package, security + 4, static_cast<uint32_t>(package.size() - tableAt));
    return package;
}

void Write(const std::filesystem::path& dir, const std::string& target, const std::string& name, const TBytes& bytes)
{
    std::filesystem::create_directories(dir / target);
    std::ofstream out(dir / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir / target / name).string());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const TBytes text = SampleText();
    const TBytes binary = SampleBinary(300, 7);
    const TBytes spaces(100, ' ');
    const TBytes skewed = SampleSkewed(12000, 11);

    // Run-length streams: runs, a literal escape, a lone escape at the end.
    const TBytes rle = {0x41, 0x94, 0x03, 0x94, 0x00, 0x42, 0x94, 0x10, 0x43, 0x94, 0x02, 0x94, 0x02, 0x94};
    Write(dir, "rle_expand", "runs", ExpandInput(0, rle));

    for (const uint8_t method : {kMethodLZH, kMethodLH5}) {
        const std::string prefix = method == kMethodLZH ? "lzh" : "lh5";
        const std::string target = prefix + "_expand";
        try {
            Write(dir, target, "text", ExpandInput(static_cast<int32_t>(text.size()), Compress(method, text)));
            Write(dir, target, "binary", ExpandInput(static_cast<int32_t>(binary.size()), Compress(method, binary)));
            Write(dir, target, "spaces", ExpandInput(100, Compress(method, spaces)));
            Write(dir, target, "skewed", ExpandInput(static_cast<int32_t>(skewed.size()), Compress(method, skewed)));
            Write(dir, target, "empty-input", ExpandInput(6, {}));
        } catch (const std::logic_error& e) {
            std::fprintf(stderr, "%s seeds skipped: %s\n", prefix.c_str(), e.what());
        }
    }

    // Round trips: both methods, with and without budget, key and archive.
    for (const uint8_t selector : {0x0, 0x1, 0x6, 0x7, 0x9, 0xF}) {
        TBytes in {selector};
        AppendLE32(in, 0x1234ABCDu);
        const TBytes& data = (selector & 2) ? text : binary;
        char name[16];
        std::snprintf(name, sizeof name, "sel%02x", selector);
        Write(dir, "codec_roundtrip", name, Concat(in, TBytes(data.begin(), data.begin() + 200)));
    }
    for (const uint8_t selector : {0x1, 0x0}) {
        TBytes in {selector};
        AppendLE32(in, 0);
        Write(dir, "codec_roundtrip", selector ? "skewed-lh5" : "skewed-lzh",
              Concat(in, TBytes(skewed.begin(), skewed.begin() + 6000)));
    }

    // Archives: every method, keyed and not, with and without handlers.
    try {
        const std::vector<TSeedEntry> mixed = {{"Installer\\VXInstall.exe", text, kMethodLH5},
                                               {"Data\\binary.bin", binary, kMethodLZH},
                                               {"Data\\stored.txt", Text("stored as is"), kMethodNON}};
        Write(dir, "archive_walk", "mixed", ArchiveInput(0, 0, mixed));
        Write(dir, "archive_walk", "mixed-keyed", ArchiveInput(0, 0x2A5C7E01, mixed));
        Write(dir, "archive_walk", "lzh-progress", ArchiveInput(2, 0, {{"a", text, kMethodLZH}}, "LZH"));
        Write(dir, "archive_walk", "recognize", ArchiveInput(1, 0, {{"b", spaces, kMethodLH5}}, "XYZ"));
        Write(dir, "archive_walk", "skewed", ArchiveInput(0, 0, {{"s", skewed, kMethodLH5}}));
    } catch (const std::logic_error& e) {
        std::fprintf(stderr, "archive seeds skipped: %s\n", e.what());
    }
    // "AAA" as a run: 41 94 03.
    const TBytes aaa = Text("AAA"), custom = Text("custom");
    Write(dir, "archive_walk", "rle", RawEntryArchive(kMethodRLE, {0x41, 0x94, 0x03}, 3, ChecksumOf(aaa.data(), 3)));
    Write(dir, "archive_walk", "custom", RawEntryArchive(kMethodCUS, custom, 6, ChecksumOf(custom.data(), 6)));
    Write(dir, "archive_walk", "short", TBytes(25, 0));

    // Launcher images and packages: a stand-in image with its marker.
    TBytes image = Text("MZ launcher image ");
    image.resize(200, 0x90);
    const TBytes marker = Text("ZKI_SIZEXXXX");
    image.insert(image.begin() + 64, marker.begin(), marker.end());
    Write(dir, "payload_search", "no-payload", image);
    TZKInstCompress settings;
    TMemoryStream archive1;
    TArchiveWriter(archive1, settings).Finish();
    const TBytes package = AssemblePackage(image, archive1.Bytes(), archive1.Bytes());
    Write(dir, "payload_search", "package", package);
    Write(dir, "package_layout", "package", package);
    // Signed packages around PE images, and bytes behind archive 2 that no
    // signature claims.
    const TBytes pePackage = AssemblePackage(PeImage(false), archive1.Bytes(), Text("archive 2"));
    Write(dir, "package_layout", "signed", Signed(pePackage, false, {40}));
    Write(dir, "package_layout", "signed-pe32plus",
          Signed(AssemblePackage(PeImage(true), archive1.Bytes(), {}), true, {13, 24}));
    Write(dir, "package_layout", "trailing", Concat(pePackage, Text("stray bytes")));
    // A marker whose value is 0, then a second marker further on.
    TBytes zero = Text("ZKI_SIZE");
    zero.resize(12, 0);
    Write(dir, "payload_search", "zero-then-package", Concat(zero, package));
    // An image whose marker text straddles the first 16384-byte chunk's end.
    TBytes large(16380, 0x90);
    large.insert(large.end(), marker.begin(), marker.end());
    large.resize(16400, 0x90);
    Write(dir, "payload_search", "straddle", AssemblePackage(large, archive1.Bytes(), {}));

    // The installer's manifest, as text and inside an archive 1.
    const std::string manifest = FormatManifest({"Hello", "$HOME/hello"});
    Write(dir, "manifest_text", "plain", Text(manifest));
    Write(dir, "manifest_text", "variables",
          Text("# comment\n[package]\nversion = 1\nNAME=A b\nTarget=~/${XDIR}/%ProgramFiles%\\$Xy\\$\n"));
    const TBytes manifestBytes = Text(manifest);
    const std::vector<TSeedEntry> installerArchive = {{"Installer\\VXInstall.exe", binary, kMethodLH5},
                                                      {"Installer\\manifest.ini", manifestBytes, kMethodLH5}};
    const TBytes withManifest(ArchiveInput(0, 0, installerArchive));
    const TBytes archiveFile(withManifest.begin() + 5, withManifest.end());  // without flags and Key
    Write(dir, "manifest_archive", "archive1", archiveFile);
    const TBytes stored(ArchiveInput(0, 0, {{"Installer\\manifest.ini", manifestBytes, kMethodNON}}));
    Write(dir, "manifest_archive", "stored", TBytes(stored.begin() + 5, stored.end()));

    // zki's reader: a plain archive and a package of two archives.
    const TBytes payload(ArchiveInput(0, 0, {{"Data\\readme.txt", text, kMethodLZH}, {"Data\\b.bin", binary, kMethodLH5}}));
    const TBytes archive2(payload.begin() + 5, payload.end());
    Write(dir, "package_reader", "archive", archive2);
    Write(dir, "package_reader", "package", AssemblePackage(image, archiveFile, archive2));

    // Entry names, accepted and refused.
    Write(dir, "entry_names", "nested", Text("Data\\Sub dir\\file.txt"));
    Write(dir, "entry_names", "dotdot", Text("Data\\..\\..\\etc/passwd"));
    Write(dir, "entry_names", "drive", Text("C:\\Windows\\x.dll"));
    return 0;
}
