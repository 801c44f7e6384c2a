// A package's branding: the publisher's icon and version information,
// written into the launcher image's resources before the payload is
// appended, so that Explorer shows the product's icon and details for
// setup.exe instead of the launcher's own.
//
// The icon becomes the image's main icon group (its first RT_GROUP_ICON
// in directory order, which Explorer shows), one RT_ICON per image. The
// version information keeps what the launcher says (its fixed part and
// strings) wherever the branding gives nothing, and always names the
// package's file as OriginalFilename.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/IconFile.h"
#include "package/PeResources.h"
#include "package/VersionInfo.h"

namespace zki {

struct TBranding {
    std::vector<TIconImage> Icon;          // empty: the launcher's icon stays
    std::optional<TVersionNumber> Version;  // the fixed file and product versions and their strings
    std::optional<std::u16string> Product;      // ProductName
    std::optional<std::u16string> Company;      // CompanyName
    std::optional<std::u16string> Description;  // FileDescription
    std::optional<std::u16string> Copyright;    // LegalCopyright
    std::u16string OriginalFilename;            // the package's file name
};

// Makes images the main icon group of resources: the first RT_GROUP_ICON
// (by directory order) is replaced in place, keeping its name and its
// first language, or added as #1 in language 0409 when there is none. The
// RT_ICON resources the old group named and no other group names go; the
// new images get the lowest RT_ICON numbers no remaining icon uses.
// Raises EResourceError when an icon group of the image is malformed, or
// when more images need numbers than are free.
void SetMainIconGroup(TResourceList& resources, const std::vector<TIconImage>& images);

// Sets the version resource of resources from branding: the first
// RT_VERSION resource's tree (or an empty one) with the given fields
// changed, written as the only RT_VERSION resource under the first one's
// name and language (#1, 0409 when there is none). Raises
// EVersionInfoError when the launcher's version resource is malformed or a
// text is unfit.
void SetVersionResource(TResourceList& resources, const TBranding& branding);

// The launcher image with branding written into its resources (see
// WriteImageResources in package/PeResources.h for what changes in the
// image). Raises EResourceError, EVersionInfoError or EPackageError when
// the image cannot take them, and EResourceError when the new resources
// hold the payload marker's text, which must stand once in the image.
std::vector<uint8_t> BrandLauncherImage(const std::vector<uint8_t>& image, const TBranding& branding);

} // namespace zki
