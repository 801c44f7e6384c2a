// Fuzz harnesses of the tools' readers: the installer's manifest (as text,
// and as the entry of an archive 1 file), zki's package reader, and the
// entry-name check of safe extraction.
//
// FuzzManifestText: the input is a manifest text. ParseManifest may refuse
// it with EInvalidManifest; a manifest it accepts formats back to a text
// that parses to the same manifest (when its values can be written at all),
// and its target expands by both the Windows and the POSIX rules to a text
// or ETargetPathError.
//
// FuzzManifestArchive: the input is an archive 1 file, read by the
// installer's ReadManifest.
//
// FuzzPackageReader: the input is a file that zki opens as an archive or a
// package (OpenArchiveSet). Every part must lie inside the file; each part
// is scanned, and tested entry by entry when its entries claim little
// enough that the test stays short.
//
// FuzzEntryNames: the input is an entry name. EntryNameParts refuses it with
// EUnsafeEntryName or splits it into parts that are plain names, and the
// destination of an accepted name lies inside the target directory.
#pragma once

#include <filesystem>
#include <optional>

#include "fuzz/harness/FuzzSupport.h"
#include "fuzz/harness/LauncherHarness.h"
#include "package/ArchiveOperations.h"
#include "package/ArchiveStreams.h"
#include "package/Manifest.h"
#include "package/PackageFile.h"
#include "package/SafeExtract.h"
#include "programs/installer/Installer.h"
#include "programs/installer/TargetPath.h"

namespace zki {

// A stand-in environment: HOME, ProgramFiles, and every name that starts
// with X (whose value is the name again); nothing else is set.
inline std::optional<std::string> FuzzEnvironment(const std::string& name)
{
    if (name == "HOME") return std::string("/home/fuzz");
    if (name == "ProgramFiles") return std::string("C:\\Program Files");
    if (!name.empty() && name[0] == 'X') return name;
    return std::nullopt;
}

inline std::string FuzzManifestText(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TManifest manifest;
    try {
        manifest = ParseManifest(text);
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EInvalidManifest"});
    }
    std::string formatted;
    try {
        formatted = FormatManifest(manifest);
    } catch (const EInvalidManifest&) {
        // A value with a CR or NUL inside its line cannot be written back.
    }
    if (!formatted.empty()) {
        const TManifest again = ParseManifest(formatted);
        FuzzCheck(again.Name == manifest.Name && again.Target == manifest.Target,
                  "a formatted manifest reads back differently");
    }
    for (const bool windows : {true, false}) {
        try {
            const std::string target = windows ? ExpandWindowsTarget(manifest.Target, FuzzEnvironment)
                                               : ExpandPosixTarget(manifest.Target, FuzzEnvironment);
            // Each character expands to at most one variable's value.
            FuzzCheck(target.size() <= 16 + 16 * manifest.Target.size(), "the target grew beyond its variables");
        } catch (const ETargetPathError&) {
        }
    }
    return "";
}

inline std::string FuzzManifestArchive(const uint8_t* data, size_t size)
{
    const TFuzzTempFile file(data, size);
    try {
        (void)ReadManifest(file.Name());
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EInstallError", "EInvalidManifest", "EEntryNotExpandable", "ELZHBadDecodeTable",
                               "EUnrecognizedCompressionMethod", "EInvalidHeaderArchiveType", "EInvalidHeader",
                               "EBadChecksum", "EInvalidKey", "EReadError"});
    }
    return "";
}

// Claimed sizes up to which the package reader's harness also tests the
// entries (expanding them into nothing).
constexpr int64_t kFuzzTestEntryLimit = kFuzzMaxCount;
constexpr int64_t kFuzzTestArchiveLimit = 4 * kFuzzMaxCount;

inline std::string FuzzPackageReader(const uint8_t* data, size_t size)
{
    const TFuzzTempFile file(data, size);
    try {
        TArchiveSet set = OpenArchiveSet(file.Name());
        FuzzCheck(!set.Parts.empty() && set.Parts.size() == (set.Package ? 2u : 1u), "a wrong number of parts");
        for (const TArchivePart& part : set.Parts) {
            FuzzCheck(part.Offset >= 0 && part.Size >= 0 && part.Offset + part.Size <= static_cast<int64_t>(size),
                      part.Label + " lies outside the file");
            TStreamWindow window(*set.File, part.Offset, part.Size);
            TZKInstCompress component;
            const TArchiveScan scan = ScanArchive(component, window);
            int64_t claimed = 0;
            bool small = true;
            for (const TEntryInfo& entry : scan.Entries) {
                FuzzCheck(entry.DataOffset >= 0 && entry.DataOffset <= part.Size, "an entry's data outside its part");
                small = small && entry.Header.ExpandedSize <= kFuzzTestEntryLimit;
                claimed += std::max<int32_t>(entry.Header.ExpandedSize, 0);
            }
            if (small && claimed <= kFuzzTestArchiveLimit) {
                window.SetPosition(0);
                (void)TestArchive(component, window);
            }
        }
    } catch (const Exception& e) {
        return FuzzAllowed(
            e, {"EPackageError", "EInvalidHeader", "EInvalidHeaderArchiveType", "EUnrecognizedCompressionMethod"});
    }
    return "";
}

inline std::string FuzzEntryNames(const uint8_t* data, size_t size)
{
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    try {
        parts = EntryNameParts(name);
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EUnsafeEntryName"});
    }
    FuzzCheck(!parts.empty(), "an accepted name without parts");
    for (const std::string& part : parts) {
        FuzzCheck(!part.empty() && part != "." && part != "..", "an accepted name has the part \"" + part + "\"");
        for (const char c : part) {
            const auto u = static_cast<unsigned char>(c);
            FuzzCheck(c != '\\' && c != '/' && c != ':' && u >= 0x20 && u != 0x7F,
                      "an accepted part holds a separator or control character");
        }
    }
    // A target that does not exist: the destination is computed, not made.
    const std::filesystem::path target = "/nonexistent-zki-fuzz-target";
    try {
        const std::filesystem::path destination = TSafeExtractor(target).Destination(name);
        const std::filesystem::path relative = destination.lexically_normal().lexically_relative(target);
        FuzzCheck(!relative.empty() && *relative.begin() != "..", "a destination outside the target");
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EUnsafeEntryName"});
    }
    return "";
}

}  // namespace zki
