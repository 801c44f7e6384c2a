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
#include <utility>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "instcompress/CodecCompress.h"
#include "package/Manifest.h"
#include "package/PackageLayout.h"
#include "package/PeResources.h"
#include "package/VersionInfo.h"
#include "platform/ByteOrder.h"

using namespace zki;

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
    RunCodec({.Codecs = kCompressors,
              .Settings = settings,
              .Sink = sink,
              .Source = source,
              .SourceSize = static_cast<int32_t>(data.size()),
              .Method = method});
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
        writer.Add(
            PrepareEntry(settings, e.Name, e.Data.data(), static_cast<int32_t>(e.Data.size()), e.Method, 0x5A2B6C3Du));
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

// An icon file: header, directory and images (each entry's fields given).
struct TSeedIcon {
    uint8_t Width, Height;
    uint16_t BitCount;
    TBytes Data;
};

TBytes IconFile(const std::vector<TSeedIcon>& images)
{
    TBytes out(6 + 16 * images.size(), 0);
    PutLE16(out.data() + 2, 1);
    PutLE16(out.data() + 4, static_cast<uint16_t>(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        uint8_t* entry = out.data() + 6 + 16 * i;
        entry[0] = images[i].Width;
        entry[1] = images[i].Height;
        PutLE16(entry + 4, 1);
        PutLE16(entry + 6, images[i].BitCount);
        PutLE32(entry + 8, static_cast<uint32_t>(images[i].Data.size()));
        PutLE32(entry + 12, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), images[i].Data.begin(), images[i].Data.end());
    }
    return out;
}

// A side x side bitmap icon image of bits per pixel (a colour table for 8 or
// fewer), with its AND mask.
TBytes BitmapImage(uint32_t side, uint16_t bits)
{
    TBytes out(40, 0);
    PutLE32(out.data(), 40);
    PutLE32(out.data() + 4, side);
    PutLE32(out.data() + 8, 2 * side);
    PutLE16(out.data() + 12, 1);
    PutLE16(out.data() + 14, bits);
    if (bits <= 8) out.resize(out.size() + (size_t {4} << bits), 0x40);
    out.resize(out.size() + (side * bits + 31) / 32 * 4 * side, 0x80);
    out.resize(out.size() + (side + 31) / 32 * 4 * side, 0x00);
    return out;
}

// A PNG signature and IHDR for side x side RGBA, then filler.
TBytes PngImage(uint32_t side)
{
    TBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(side >> shift));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(side >> shift));
    out.insert(out.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    out.resize(out.size() + 20, 0x5A);
    return out;
}

TBytes WithRva(uint32_t rva, const TBytes& section)
{
    TBytes out(4);
    PutLE32(out.data(), rva);
    return Concat(out, section);
}

void Write(const std::filesystem::path& dir, const std::string& target, const std::string& name, const TBytes& bytes)
{
    std::filesystem::create_directories(dir / target);
    std::ofstream out(dir / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir / target / name).string());
}

// The sample data the seeds are made of.
struct TSamples {
    TBytes Text;
    TBytes Binary;
    TBytes Spaces;  // 100 spaces: the LZH window's first fill
    TBytes Skewed;
};

// The expanders' targets: rle_expand, lzh_expand, lh5_expand, expand_differential.
void WriteCodecSeeds(const std::filesystem::path& dir, const TSamples& samples)
{
    const TBytes& text = samples.Text;
    const TBytes& binary = samples.Binary;
    const TBytes& spaces = samples.Spaces;
    const TBytes& skewed = samples.Skewed;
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
            // Both expanders against their references: plain, keyed,
            // budgeted, cancelled, and a source that ends early in short
            // reads (harness/ExpandDifferentialHarness.h).
            const uint8_t methodBit = method == kMethodLZH ? 1 : 0;
            struct {
                const char* name;
                uint8_t selector;
                uint32_t budget;
                uint8_t cancelAt, piece;
                uint32_t key;
            } const variants[] = {{"plain", 0x00, 0, 0, 0, 0},
                                  {"keyed", 0x02, 0, 0, 0, 0x2A5C7E01},
                                  {"budget", 0x04, 5000, 0, 0, 0},
                                  {"cancel", 0x08, 0, 2, 0, 0},
                                  {"early-pieces", 0x30, 0, 0, 6, 0}};
            for (const auto& [name, data] : {std::pair<const char*, const TBytes&> {"text", text},
                                             std::pair<const char*, const TBytes&> {"binary", binary},
                                             std::pair<const char*, const TBytes&> {"skewed", skewed}}) {
                TBytes stream = Compress(method, data);
                for (const auto& v : variants) {
                    if (std::string(name) != "text" && v.selector != 0x00 && v.selector != 0x04) continue;
                    TBytes in {static_cast<uint8_t>(v.selector | methodBit)};
                    AppendLE32(in, static_cast<uint32_t>(data.size()));
                    AppendLE32(in, v.budget);
                    in.push_back(v.cancelAt);
                    in.push_back(v.piece);
                    AppendLE32(in, v.key);
                    TBytes keyed = stream;
                    for (size_t i = 0; i < keyed.size(); ++i) keyed[i] ^= static_cast<uint8_t>(v.key >> (8 * (i % 4)));
                    Write(dir, "expand_differential", prefix + "-" + name + "-" + v.name, Concat(in, keyed));
                }
            }
        } catch (const std::logic_error& e) {
            std::fprintf(stderr, "%s seeds skipped: %s\n", prefix.c_str(), e.what());
        }
    }
}

// codec_roundtrip.
void WriteRoundTripSeeds(const std::filesystem::path& dir, const TSamples& samples)
{
    const TBytes& text = samples.Text;
    const TBytes& binary = samples.Binary;
    const TBytes& skewed = samples.Skewed;
    // Round trips: both methods, with and without budget, key and archive.
    for (const uint8_t selector : {0x0, 0x1, 0x6, 0x7, 0x9, 0xF}) {
        TBytes in {selector};
        AppendLE32(in, 0x1234ABCDu);
        const TBytes& data = (selector & 2) ? text : binary;
        char name[16];
        std::snprintf(name, sizeof name, "sel%02x", selector);
        Write(dir, "codec_roundtrip", name, Concat(in, TBytes(data.begin(), data.begin() + 200)));
    }
    // An empty source through the archive writer, which refuses it.
    Write(dir, "codec_roundtrip", "empty-archive", TBytes {0x9, 0, 0, 0, 0});
    for (const uint8_t selector : {0x1, 0x0}) {
        TBytes in {selector};
        AppendLE32(in, 0);
        Write(dir, "codec_roundtrip", selector ? "skewed-lh5" : "skewed-lzh",
              Concat(in, TBytes(skewed.begin(), skewed.begin() + 6000)));
    }
}

// lh5_match_finders.
void WriteMatchFinderSeeds(const std::filesystem::path& dir, const TSamples& samples)
{
    const TBytes& text = samples.Text;
    const TBytes& binary = samples.Binary;
    const TBytes& skewed = samples.Skewed;
    // Match finders: plain, folded into a small alphabet, repeated past the
    // window, behind a zero run (harness/Lh5MatchFinderHarness.h).
    for (const uint8_t shape : {0x00, 0x01, 0x02, 0x05, 0x33, 0x06}) {
        const TBytes& data = (shape & 1) ? binary : text;
        char name[16];
        std::snprintf(name, sizeof name, "shape%02x", shape);
        Write(dir, "lh5_match_finders", name, Concat(TBytes {shape}, data));
    }
    Write(dir, "lh5_match_finders", "skewed", Concat(TBytes {0x00}, TBytes(skewed.begin(), skewed.begin() + 6000)));
}

// archive_walk.
void WriteArchiveSeeds(const std::filesystem::path& dir, const TSamples& samples)
{
    const TBytes& text = samples.Text;
    const TBytes& binary = samples.Binary;
    const TBytes& spaces = samples.Spaces;
    const TBytes& skewed = samples.Skewed;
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
}

// payload_search, package_layout, manifest_text, manifest_archive, package_reader.
void WritePackageSeeds(const std::filesystem::path& dir, const TSamples& samples)
{
    const TBytes& text = samples.Text;
    const TBytes& binary = samples.Binary;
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
    Write(dir, "manifest_text", "items",
          Text("[Package]\r\nVersion=7\r\nName=Hello\r\nTarget=$HOME/hello\r\nMinWindows=10.0\r\n"
               "[Registry]\r\nRoot=HKA\r\nView=32\r\nKey=Software\\Hello\r\nName=\r\nType=multi\r\n"
               "Value={app}\r\nValue=two\r\nUninstall=keep\r\n"
               "[Association]\r\nExtension=.hello\r\nProgId=Hello.Document\r\nFile=bin\\hello.exe\r\n"
               "Icon=bin\\hello.exe,-1\r\n[Protocol]\r\nScheme=hello\r\nFile=bin\\hello.exe\r\n"
               "[Prerequisite]\r\nFile=redist\\setup.exe\r\nSuccessCodes=0,3010\r\nSkipIfKey=HKLM\\Software\\X\r\n"
               "[Action]\r\nFile=bin\\hello.exe\r\nWhen=before-uninstall\r\nHidden=no\r\n"
               "[Environment]\r\nName=HELLO\r\nValue={app}\r\nMode=prepend\r\n"));
    const TBytes manifestBytes = Text(manifest);
    const std::vector<TSeedEntry> installerArchive = {{"Installer\\VXInstall.exe", binary, kMethodLH5},
                                                      {"Installer\\manifest.ini", manifestBytes, kMethodLH5}};
    const TBytes withManifest(ArchiveInput(0, 0, installerArchive));
    const TBytes archiveFile(withManifest.begin() + 5, withManifest.end());  // without flags and Key
    Write(dir, "manifest_archive", "archive1", archiveFile);
    const TBytes stored(ArchiveInput(0, 0, {{"Installer\\manifest.ini", manifestBytes, kMethodNON}}));
    Write(dir, "manifest_archive", "stored", TBytes(stored.begin() + 5, stored.end()));

    // zki's reader: a plain archive and a package of two archives.
    const TBytes payload(
        ArchiveInput(0, 0, {{"Data\\readme.txt", text, kMethodLZH}, {"Data\\b.bin", binary, kMethodLH5}}));
    const TBytes archive2(payload.begin() + 5, payload.end());
    Write(dir, "package_reader", "archive", archive2);
    Write(dir, "package_reader", "package", AssemblePackage(image, archiveFile, archive2));
}

// entry_names, icon_file, version_info, resource_directory.
void WriteNameAndResourceSeeds(const std::filesystem::path& dir)
{
    // Entry names, accepted and refused.
    Write(dir, "entry_names", "nested", Text("Data\\Sub dir\\file.txt"));
    Write(dir, "entry_names", "dotdot", Text("Data\\..\\..\\etc/passwd"));
    Write(dir, "entry_names", "drive", Text("C:\\Windows\\x.dll"));

    // Icon files: bitmaps of 4 and 32 bits, a 256-pixel PNG image.
    Write(dir, "icon_file", "bitmaps", IconFile({{16, 16, 4, BitmapImage(16, 4)}, {32, 32, 32, BitmapImage(32, 32)}}));
    Write(dir, "icon_file", "png256", IconFile({{0, 0, 32, PngImage(256)}, {16, 16, 0, BitmapImage(16, 8)}}));

    // Resource sections: named and numbered entries, an icon group and a
    // version resource, as the branding step finds them in a launcher.
    TVersionInfo version;
    version.SetVersion({0, 9, 0, 0});
    version.SetString(u"ProductName", u"package");
    version.SetString(u"FileVersion", u"0.9.0.0");
    const TBytes versionResource = WriteVersionInfo(version);
    Write(dir, "version_info", "plain", versionResource);
    TBytes group = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 1, 0};
    const TResourceList resources = {
        {TResourceId::Of(u"MYDATA"), TResourceId::Of(u"CONFIG"), 0x407, 0, Text("config")},
        {TResourceId::Of(kResourceTypeIcon), TResourceId::Of(1), 0x409, 0, TBytes(40, 1)},
        {TResourceId::Of(kResourceTypeGroupIcon), TResourceId::Of(1), 0x409, 0, group},
        {TResourceId::Of(kResourceTypeVersion), TResourceId::Of(1), 0x409, 0, versionResource},
        {TResourceId::Of(kResourceTypeManifest), TResourceId::Of(1), 0x409, 0, Text("<assembly/>")},
    };
    Write(dir, "resource_directory", "launcher", WithRva(0x1f000, LayOutResourceSection(resources, 0x1f000)));
    Write(dir, "resource_directory", "empty", WithRva(0x3000, LayOutResourceSection({}, 0x3000)));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const TSamples samples {SampleText(), SampleBinary(300, 7), TBytes(100, ' '), SampleSkewed(12000, 11)};
    WriteCodecSeeds(dir, samples);
    WriteRoundTripSeeds(dir, samples);
    WriteMatchFinderSeeds(dir, samples);
    WriteArchiveSeeds(dir, samples);
    WritePackageSeeds(dir, samples);
    WriteNameAndResourceSeeds(dir);
    return 0;
}
