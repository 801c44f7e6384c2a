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
//
// The application manifest (RT_MANIFEST #1) says how Windows starts the
// package: an admin package asks for the administrator's rights
// (requireAdministrator), so that the prompt names the signed package file
// itself and the installer it starts inherits the elevation; a user package
// runs as its invoker (asInvoker), which also keeps Windows from guessing
// that a program named setup.exe wants elevation. Every Windows launcher
// image is packaged with the level of its package, branded or not.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "package/IconFile.h"
#include "package/Manifest.h"
#include "package/PeResources.h"
#include "package/VersionInfo.h"

namespace zki {

struct TBranding {
    std::vector<TIconImage> Icon;               // empty: the launcher's icon stays
    std::optional<TVersionNumber> Version;      // the fixed file and product versions and their strings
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

// "requireAdministrator" for admin packages, "asInvoker" for user ones.
const char* ExecutionLevelText(TPrivileges privileges);

// The application manifest text with its requestedExecutionLevel element
// replaced by `<requestedExecutionLevel level="LEVEL" uiAccess="false"/>`
// (keeping a namespace prefix), or, when it has none, with a trustInfo block
// holding one put before its closing </assembly>. Raises EResourceError
// when the text has neither the element nor a closing </assembly>, or an
// element that does not end.
std::string ManifestWithExecutionLevel(const std::string& manifest, TPrivileges privileges);

// Sets the execution level in the application manifest (the RT_MANIFEST
// resource #1, its first language), or adds a minimal manifest that says
// only that (#1, 0409) when there is none. Returns whether the resources
// changed: false when the manifest already said that level in those words.
// Raises EResourceError as ManifestWithExecutionLevel does.
bool SetExecutionLevel(TResourceList& resources, TPrivileges privileges);

// The launcher image of a package: its manifest's execution level set for
// privileges, and branding (when given) written into its resources (see
// WriteImageResources in package/PeResources.h for what changes in the
// image). The image comes back as it is when it needs no change. Raises
// EResourceError, EVersionInfoError or EPackageError when the image cannot
// take them, and EResourceError when the new resources hold the payload
// marker's text, which must stand once in the image.
// REQUIRES: image is a PE image (ReadPeHeaders says IsPe).
std::vector<uint8_t> PrepareLauncherImage(const std::vector<uint8_t>& image, const TBranding* branding,
                                          TPrivileges privileges);

// The installer program of a package with the package's icon as its main
// icon group, so that the uninstaller made from it (and the system's list
// of installed programs, which shows the uninstaller's icon) carries it.
// Raises EResourceError as SetMainIconGroup and WriteImageResources do.
// REQUIRES: image is a PE image; icon is not empty.
std::vector<uint8_t> InstallerImageWithIcon(const std::vector<uint8_t>& image, const std::vector<TIconImage>& icon);

// PrepareLauncherImage for branding as it is for a user package: the
// manifest left as it is.
std::vector<uint8_t> BrandLauncherImage(const std::vector<uint8_t>& image, const TBranding& branding);

}  // namespace zki
