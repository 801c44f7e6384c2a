// Builds packages for the launcher's end-to-end tests: two archives from
// files, assembled behind a launcher image. Prints "P N1 N2" on stdout.
//
//   MakeTestPackage --launcher IMAGE --output PACKAGE [--method NON|LH5]
//                   [--archive1 NAME=FILE]... [--archive2 NAME=FILE]...
//                   [--save-archive1 FILE]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "instcompress/ArchiveWriter.h"
#include "package/PackageLayout.h"

using namespace zki;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Reads the whole file as raw bytes; an empty file gives an empty vector.
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const TBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after writing, so a file that cannot be opened and a failed write both
    // throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Name is the entry's name inside the archive; Path is the local file its bytes come from.
struct TEntryFile {
    std::string Name;
    std::string Path;
};

// Every entry is written with the same method, and kMethodIDs[method] is passed to the writer.
// With no entries, Finish still runs and the result is whatever the writer makes of an archive
// with nothing added.
TBytes BuildArchive(const std::vector<TEntryFile>& entries, uint8_t method)
{
    TZKInstCompress settings;
    TMemoryStream out;
    TArchiveWriter writer(out, settings, kMethodIDs[method]);
    for (const TEntryFile& e : entries) {
        const TBytes data = ReadAll(e.Path);
        writer.Add(PrepareEntry(settings, e.Name, data.data(), static_cast<int32_t>(data.size()), method, 0));
    }
    writer.Finish();
    return out.Bytes();
}

TEntryFile ParseEntry(const std::string& text)
{
    // Splits at the first '=', so "a=b=c" gives name "a" and file "b=c". A name cannot contain
    // '=', but a path can.
    const size_t eq = text.find('=');
    if (eq == std::string::npos) throw std::runtime_error("expected NAME=FILE: " + text);
    return {text.substr(0, eq), text.substr(eq + 1)};
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        std::string launcher, output, saveArchive1;
        uint8_t method = kMethodLH5;
        std::vector<TEntryFile> entries1, entries2;
        // Every option takes exactly one value, and the loop consumes the value with ++i. A
        // repeated --launcher or --output keeps the last value; --archive1 and --archive2 collect
        // their entries in command-line order.
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) throw std::runtime_error("missing value after " + option);
            const std::string value = argv[++i];
            if (option == "--launcher")
                launcher = value;
            else if (option == "--output")
                output = value;
            else if (option == "--save-archive1")
                saveArchive1 = value;
            else if (option == "--archive1")
                entries1.push_back(ParseEntry(value));
            else if (option == "--archive2")
                entries2.push_back(ParseEntry(value));
            else if (option == "--method" && value == "NON")
                method = kMethodNON;
            else if (option == "--method" && value == "LH5")
                method = kMethodLH5;
            else
                throw std::runtime_error("unknown option " + option + " " + value);
        }
        if (launcher.empty() || output.empty()) throw std::runtime_error("--launcher and --output are required");
        // Both archives are built even when their entry lists are empty.
        const TBytes archive1 = BuildArchive(entries1, method);
        const TBytes archive2 = BuildArchive(entries2, method);
        const TBytes image = ReadAll(launcher);
        WriteAll(output, AssemblePackage(image, archive1, archive2));
        if (!saveArchive1.empty()) WriteAll(saveArchive1, archive1);
        // The "P N1 N2" line: the byte sizes of the launcher image, the first archive and the
        // second archive, e.g. "40960 1234 56".
        std::cout << image.size() << ' ' << archive1.size() << ' ' << archive2.size() << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "MakeTestPackage: " << error.what() << '\n';
        return 2;
    }
}
