// Icon and version resources of a package's launcher image.
#include "package/Branding.h"

#include <algorithm>
#include <set>

#include "package/PayloadMarker.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

// True only for a resource whose type is a number equal to type; a named type never matches,
// whatever its text.
bool IsType(const TResource& resource, uint16_t type)
{
    return !resource.Type.IsName() && resource.Type.Number == type;
}

// The first resource of a numbered type, or nullptr.
const TResource* FirstOfType(const TResourceList& resources, uint16_t type)
{
    for (const TResource& r : resources) {
        if (IsType(r, type)) return &r;
    }
    return nullptr;
}

// A manifest that says nothing but the execution level, for a launcher
// image that has none.
constexpr char kMinimalManifestHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\r\n";
constexpr char kManifestEnd[] = "</assembly>";

// Written as an empty element, so no closing tag is needed; prefix keeps its colon, e.g. "asmv3:"
// gives "<asmv3:requestedExecutionLevel .../>".
std::string LevelElement(const std::string& prefix, TPrivileges privileges)
{
    return "<" + prefix + "requestedExecutionLevel level=\"" + ExecutionLevelText(privileges) +
           "\" uiAccess=\"false\"/>";
}

// Indented and ended with CRLF so that it can go right before </assembly>; it serves both the
// manifest that lacks the element and the minimal manifest.
std::string TrustInfoBlock(TPrivileges privileges)
{
    return "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
           "    <security>\r\n"
           "      <requestedPrivileges>\r\n"
           "        " +
           LevelElement("", privileges) +
           "\r\n"
           "      </requestedPrivileges>\r\n"
           "    </security>\r\n"
           "  </trustInfo>\r\n";
}

// Characters that can continue a name here; ':' is tested apart by the callers, so that a prefix
// can be told from the local name.
bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// Counts overlapping matches too, since each search starts again one byte after the start of the
// last match.
size_t CountOf(const std::vector<uint8_t>& bytes, const std::string& text)
{
    size_t count = 0;
    for (auto at = bytes.begin();; ++at) {
        at = std::search(at, bytes.end(), text.begin(), text.end());
        if (at == bytes.end()) return count;
        ++count;
    }
}

}  // namespace

const char* ExecutionLevelText(TPrivileges privileges)
{
    return privileges == TPrivileges::Admin ? "requireAdministrator" : "asInvoker";
}

// Only a start tag whose name is exactly requestedExecutionLevel, with or without a prefix, is
// taken; the word in an attribute value, a comment or a longer name is passed over, and the first
// real element is replaced whole.
std::string ManifestWithExecutionLevel(const std::string& manifest, TPrivileges privileges)
{
    const std::string name = "requestedExecutionLevel";
    // The element's start tag: "<name" or "<prefix:name", followed by white
    // space, "/" or ">" (not a longer name).
    for (size_t at = manifest.find(name); at != std::string::npos; at = manifest.find(name, at + 1)) {
        const size_t after = at + name.size();
        // A name character or ':' right after the word means a longer name, e.g.
        // requestedExecutionLevels; the end of the text means no tag can follow.
        if (after >= manifest.size() || IsNameCharacter(manifest[after]) || manifest[after] == ':') continue;
        // Walks back over a prefix, so that for "<asmv3:requestedExecutionLevel" start lands on
        // 'a' and prefix becomes "asmv3:".
        size_t start = at;
        while (start > 0 && (IsNameCharacter(manifest[start - 1]) || manifest[start - 1] == ':')) --start;
        // Only a word right behind '<' (after any prefix) is a start tag; a closing tag's '/' or a
        // quote before the word fails here.
        if (start == 0 || manifest[start - 1] != '<') continue;
        const std::string prefix = manifest.substr(start, at - start);
        // start now takes in the '<' as well, so the replacement swallows it.
        --start;
        const size_t tagEnd = manifest.find('>', after);
        if (tagEnd == std::string::npos)
            throw EResourceError("The application manifest's <" + prefix + name + "> element does not end");
        size_t end = tagEnd + 1;
        // A tag that ends in "/>" is the whole element; otherwise the element runs to the '>' of
        // the first closing tag with the same prefix, and whatever it held goes with it.
        if (manifest[tagEnd - 1] != '/') {
            const std::string close = "</" + prefix + name;
            const size_t closeAt = manifest.find(close, end);
            const size_t closeEnd = closeAt == std::string::npos ? closeAt : manifest.find('>', closeAt);
            if (closeEnd == std::string::npos)
                throw EResourceError("The application manifest's <" + prefix + name + "> element does not end");
            end = closeEnd + 1;
        }
        // Only the first element found is replaced.
        return manifest.substr(0, start) + LevelElement(prefix, privileges) + manifest.substr(end);
    }
    // Without the element, the trustInfo block goes before the last </assembly> in the text.
    const size_t close = manifest.rfind(kManifestEnd);
    if (close == std::string::npos)
        throw EResourceError("The application manifest has neither a <" + name + "> element nor a closing " +
                             kManifestEnd);
    return manifest.substr(0, close) + TrustInfoBlock(privileges) + manifest.substr(close);
}

// Sorting first makes find_if meet manifest #1 in its first language in sorted order; only that
// one is changed, and other languages stay as they are.
bool SetExecutionLevel(TResourceList& resources, TPrivileges privileges)
{
    SortResources(resources);
    const TResourceId type = TResourceId::Of(kResourceTypeManifest);
    const TResourceId one = TResourceId::Of(1);
    const auto current = std::find_if(resources.begin(), resources.end(),
                                      [&](const TResource& r) { return r.Type == type && r.Name == one; });
    if (current == resources.end()) {
        // A missing manifest is always a change: e.g. for Admin the new manifest asks
        // requireAdministrator.
        const std::string text = kMinimalManifestHead + TrustInfoBlock(privileges) + kManifestEnd + "\r\n";
        resources.push_back({type, one, kLanguageEnglishUs, 0, std::vector<uint8_t>(text.begin(), text.end())});
        SortResources(resources);
        return true;
    }
    const std::string text(current->Data.begin(), current->Data.end());
    const std::string changed = ManifestWithExecutionLevel(text, privileges);
    // false when the text already held the same element word for word, so that the caller can
    // leave the image untouched.
    if (changed == text) return false;
    current->Data.assign(changed.begin(), changed.end());
    return true;
}

void SetMainIconGroup(TResourceList& resources, const std::vector<TIconImage>& images)
{
    SortResources(resources);
    // The name and language used when the image has no icon group: #1 and 0409.
    TResourceId groupName = TResourceId::Of(1);
    uint16_t language = kLanguageEnglishUs;
    std::set<uint16_t> oldIds;  // the icons the replaced group names
    // The first group after sorting is the main one; every resource of its type and name (all its
    // languages) is read for its icon numbers and then removed, so that the new group stands
    // alone.
    if (const TResource* main = FirstOfType(resources, kResourceTypeGroupIcon)) {
        groupName = main->Name;
        language = main->Language;
        for (const TResource& r : resources) {
            if (!IsType(r, kResourceTypeGroupIcon) || !(r.Name == groupName)) continue;
            for (uint16_t id : IconGroupIds(r.Data)) oldIds.insert(id);
        }
        std::erase_if(resources,
                      [&](const TResource& r) { return IsType(r, kResourceTypeGroupIcon) && r.Name == groupName; });
    }
    // Gathered after the removal, so only the remaining groups keep their icons from deletion; an
    // icon another group shares stays.
    std::set<uint16_t> kept;  // the icons other groups name
    for (const TResource& r : resources) {
        if (!IsType(r, kResourceTypeGroupIcon)) continue;
        for (uint16_t id : IconGroupIds(r.Data)) kept.insert(id);
    }
    std::erase_if(resources, [&](const TResource& r) {
        return IsType(r, kResourceTypeIcon) && !r.Name.IsName() && oldIds.count(r.Name.Number) != 0 &&
               kept.count(r.Name.Number) == 0;
    });

    // Every numbered icon left counts as used: e.g. with icons 1 and 3 remaining, two new images
    // get 2 and 4.
    std::set<uint16_t> used;
    for (const TResource& r : resources) {
        if (IsType(r, kResourceTypeIcon) && !r.Name.IsName()) used.insert(r.Name.Number);
    }
    std::vector<uint16_t> ids;
    // id is 32 bits so that the loop can reach 0xFFFF and stop without wrapping to 0; numbers
    // start at 1.
    for (uint32_t id = 1; id <= 0xFFFF && ids.size() < images.size(); ++id) {
        if (used.count(static_cast<uint16_t>(id)) == 0) ids.push_back(static_cast<uint16_t>(id));
    }
    if (ids.size() < images.size()) {
        throw EResourceError("The launcher image has " + std::to_string(ids.size()) +
                             " free icon numbers, fewer than " + std::to_string(images.size()) + " images need");
    }
    for (size_t i = 0; i < images.size(); ++i)
        resources.push_back({TResourceId::Of(kResourceTypeIcon), TResourceId::Of(ids[i]), language, 0, images[i].Data});
    // The group keeps the replaced group's name and language and lists the images in the given
    // order with the numbers in ids.
    resources.push_back({TResourceId::Of(kResourceTypeGroupIcon), groupName, language, 0, MakeIconGroup(images, ids)});
    SortResources(resources);
}

void SetVersionResource(TResourceList& resources, const TBranding& branding)
{
    SortResources(resources);
    TVersionInfo info;
    TResourceId name = TResourceId::Of(1);
    uint16_t language = kLanguageEnglishUs;
    // The first version resource after sorting gives the tree to change, and its name and
    // language; without one, an empty tree under #1, 0409 is written.
    if (const TResource* current = FirstOfType(resources, kResourceTypeVersion)) {
        info = ReadVersionInfo(current->Data);
        name = current->Name;
        language = current->Language;
    }
    if (branding.Version) {
        info.SetVersion(*branding.Version);
        const std::string text = VersionNumberText(*branding.Version);
        // Each char becomes one UTF-16 unit, which keeps ASCII text as it is.
        const std::u16string units(text.begin(), text.end());
        info.SetString(u"FileVersion", units);
        info.SetString(u"ProductVersion", units);
    }
    if (branding.Product) info.SetString(u"ProductName", *branding.Product);
    if (branding.Company) info.SetString(u"CompanyName", *branding.Company);
    if (branding.Description) info.SetString(u"FileDescription", *branding.Description);
    if (branding.Copyright) info.SetString(u"LegalCopyright", *branding.Copyright);
    // OriginalFilename is set whenever it is not empty; the other strings only when given.
    if (!branding.OriginalFilename.empty()) info.SetString(u"OriginalFilename", branding.OriginalFilename);
    std::vector<uint8_t> data = WriteVersionInfo(info);
    // Every version resource goes, in all names and languages, so that the one pushed next is the
    // only one.
    std::erase_if(resources, [](const TResource& r) { return IsType(r, kResourceTypeVersion); });
    resources.push_back({TResourceId::Of(kResourceTypeVersion), name, language, 0, std::move(data)});
    SortResources(resources);
}

namespace {

// The image with the manifest's level set (when a level is given) and the
// branding written (when given); the image itself when nothing changes.
std::vector<uint8_t> ChangeLauncherImage(const std::vector<uint8_t>& image, const TBranding* branding,
                                         const std::optional<TPrivileges>& privileges)
{
    TResourceList resources = ReadImageResources(image);
    // The && skips the manifest when no level is given; otherwise changed is true only when the
    // manifest text changed.
    bool changed = privileges && SetExecutionLevel(resources, *privileges);
    if (branding) {
        if (!branding->Icon.empty()) SetMainIconGroup(resources, branding->Icon);
        SetVersionResource(resources, *branding);
        // Branding always counts as a change, since the version resource is rewritten even when
        // its bytes come out the same.
        changed = true;
    }
    // Nothing changed: the input comes back and the image is not rewritten.
    if (!changed) return image;
    std::vector<uint8_t> branded = WriteImageResources(image, resources);
    const std::string marker = PayloadMarkerText();
    // More markers after the rewrite than before means the new resources brought the marker's text
    // in: e.g. once before and twice after throws.
    if (CountOf(branded, marker) > CountOf(image, marker)) {
        throw EResourceError("The icon or the version texts hold the payload marker's text \"" + marker +
                             "\", which must stand only once in the launcher image");
    }
    return branded;
}

}  // namespace

// A level is always passed, so the manifest is brought to it even without branding.
std::vector<uint8_t> PrepareLauncherImage(const std::vector<uint8_t>& image, const TBranding* branding,
                                          TPrivileges privileges)
{
    return ChangeLauncherImage(image, branding, privileges);
}

// The image is rewritten in any case, with no manifest change and no marker count.
std::vector<uint8_t> InstallerImageWithIcon(const std::vector<uint8_t>& image, const std::vector<TIconImage>& icon)
{
    TResourceList resources = ReadImageResources(image);
    SetMainIconGroup(resources, icon);
    return WriteImageResources(image, resources);
}

// nullopt leaves the manifest as it is; only the branding can change the image.
std::vector<uint8_t> BrandLauncherImage(const std::vector<uint8_t>& image, const TBranding& branding)
{
    return ChangeLauncherImage(image, &branding, std::nullopt);
}

}  // namespace zki
