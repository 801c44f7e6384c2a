// Fuzz harnesses of the readers behind zki package's branding: the icon
// file reader, the resource directory parser and the version resource
// reader. The launcher image and the icon file are both untrusted input.
//
// FuzzIconFile: the input is an .ico file. ReadIconFile may refuse it with
// EIconFileError; the images of a file it accepts are 1 to kIconMaxImages,
// none empty, all of them together no larger than the file, and their
// icon group names the numbers it was made with.
//
// FuzzResourceDirectory: the first 4 input bytes give the section's RVA
// (low 12 bits cleared, so that a seed's address survives mutation of the
// rest), the rest is a resource section. ParseResourceSection may refuse it
// with EResourceError; a list it accepts is no longer than the section has
// 8-byte entries, and laid out again at the same RVA it parses to the same
// list. The branding steps then run over the list as they do over a
// launcher's resources: a malformed icon group or version resource may be
// refused (EResourceError, EVersionInfoError), nothing else.
//
// FuzzVersionInfo: the input is a version resource. ReadVersionInfo may
// refuse it with EVersionInfoError; what it reads and the writer can hold
// (EVersionInfoError otherwise) reads back the same.
#pragma once

#include "fuzz/harness/FuzzSupport.h"
#include "package/Branding.h"
#include "package/IconFile.h"
#include "package/PeResources.h"
#include "package/VersionInfo.h"

namespace zki {

inline std::string FuzzIconFile(const uint8_t* data, size_t size)
{
    try {
        const std::vector<TIconImage> images = ReadIconFile(std::vector<uint8_t>(data, data + size), "fuzz.ico");
        FuzzCheck(!images.empty() && images.size() <= static_cast<size_t>(kIconMaxImages),
                  "an icon file read as " + std::to_string(images.size()) + " images");
        size_t total = 0;
        for (const TIconImage& image : images) {
            FuzzCheck(!image.Data.empty(), "an empty image was read");
            total += image.Data.size();
        }
        FuzzCheck(total <= size, "the images claim more bytes than the file holds");
        std::vector<uint16_t> ids;
        for (size_t i = 0; i < images.size(); ++i) ids.push_back(static_cast<uint16_t>(i + 1));
        FuzzCheck(IconGroupIds(MakeIconGroup(images, ids)) == ids, "the icon group does not name its numbers");
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EIconFileError"});
    }
    return "";
}

inline std::string FuzzResourceDirectory(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    const uint32_t rva = input.TakeLE32() & 0x7FFFF000u;
    const std::vector<uint8_t> section = input.Rest();
    TResourceList resources;
    try {
        resources = ParseResourceSection(section.data(), section.size(), rva);
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EResourceError"});
    }
    FuzzCheck(resources.size() <= section.size() / 8, "more resources than the section has entries");
    const std::vector<uint8_t> again = LayOutResourceSection(resources, rva);
    const TResourceList reread = ParseResourceSection(again.data(), again.size(), rva);
    FuzzCheck(reread.size() == resources.size(), "the laid out section reads back with another count");
    for (size_t i = 0; i < reread.size(); ++i) {
        const TResource& a = resources[i];
        const TResource& b = reread[i];
        FuzzCheck(a.Type == b.Type && a.Name == b.Name && a.Language == b.Language && a.CodePage == b.CodePage &&
                      a.Data == b.Data,
                  "resource " + std::to_string(i) + " reads back changed");
    }
    try {
        TBranding branding;
        branding.Version = TVersionNumber {1, 2, 3, 4};
        branding.OriginalFilename = u"setup.exe";
        SetVersionResource(resources, branding);
        SetMainIconGroup(resources, {{16, 16, 0, 1, 32, std::vector<uint8_t>(40, 1)}});
        const std::vector<uint8_t> branded = LayOutResourceSection(resources, rva);
        FuzzCheck(ParseResourceSection(branded.data(), branded.size(), rva).size() == resources.size(),
                  "the branded section reads back with another count");
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EResourceError", "EVersionInfoError"});
    }
    return "";
}

inline std::string FuzzVersionInfo(const uint8_t* data, size_t size)
{
    TVersionInfo info;
    try {
        info = ReadVersionInfo(std::vector<uint8_t>(data, data + size));
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EVersionInfoError"});
    }
    std::vector<uint8_t> written;
    try {
        written = WriteVersionInfo(info);
    } catch (const Exception& e) {
        return FuzzAllowed(e, {"EVersionInfoError"});
    }
    const TVersionInfo reread = ReadVersionInfo(written);
    FuzzCheck(reread.Strings == info.Strings, "the strings read back changed");
    FuzzCheck(reread.Fixed.FileVersionMS == info.Fixed.FileVersionMS &&
                  reread.Fixed.FileVersionLS == info.Fixed.FileVersionLS &&
                  reread.Fixed.ProductVersionLS == info.Fixed.ProductVersionLS &&
                  reread.Fixed.FileDateLS == info.Fixed.FileDateLS,
              "the fixed part read back changed");
    return "";
}

}  // namespace zki
