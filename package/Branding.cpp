// Icon and version resources of a package's launcher image.
#include "package/Branding.h"

#include <algorithm>
#include <set>

#include "package/PayloadMarker.h"
#include "platform/Unicode.h"

namespace zki {

namespace {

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

size_t CountOf(const std::vector<uint8_t>& bytes, const std::string& text)
{
    size_t count = 0;
    for (auto at = bytes.begin();; ++at) {
        at = std::search(at, bytes.end(), text.begin(), text.end());
        if (at == bytes.end()) return count;
        ++count;
    }
}

} // namespace

void SetMainIconGroup(TResourceList& resources, const std::vector<TIconImage>& images)
{
    SortResources(resources);
    TResourceId groupName = TResourceId::Of(1);
    uint16_t language = kLanguageEnglishUs;
    std::set<uint16_t> oldIds;  // the icons the replaced group names
    if (const TResource* main = FirstOfType(resources, kResourceTypeGroupIcon)) {
        groupName = main->Name;
        language = main->Language;
        for (const TResource& r : resources) {
            if (!IsType(r, kResourceTypeGroupIcon) || !(r.Name == groupName)) continue;
            for (uint16_t id : IconGroupIds(r.Data)) oldIds.insert(id);
        }
        std::erase_if(resources, [&](const TResource& r) {
            return IsType(r, kResourceTypeGroupIcon) && r.Name == groupName;
        });
    }
    std::set<uint16_t> kept;  // the icons other groups name
    for (const TResource& r : resources) {
        if (!IsType(r, kResourceTypeGroupIcon)) continue;
        for (uint16_t id : IconGroupIds(r.Data)) kept.insert(id);
    }
    std::erase_if(resources, [&](const TResource& r) {
        return IsType(r, kResourceTypeIcon) && !r.Name.IsName() && oldIds.count(r.Name.Number) != 0 &&
               kept.count(r.Name.Number) == 0;
    });

    std::set<uint16_t> used;
    for (const TResource& r : resources) {
        if (IsType(r, kResourceTypeIcon) && !r.Name.IsName()) used.insert(r.Name.Number);
    }
    std::vector<uint16_t> ids;
    for (uint32_t id = 1; id <= 0xFFFF && ids.size() < images.size(); ++id) {
        if (used.count(static_cast<uint16_t>(id)) == 0) ids.push_back(static_cast<uint16_t>(id));
    }
    if (ids.size() < images.size()) {
        throw EResourceError("The launcher image has " + std::to_string(ids.size()) + " free icon numbers, fewer than " +
                             std::to_string(images.size()) + " images need");
    }
    for (size_t i = 0; i < images.size(); ++i)
        resources.push_back({TResourceId::Of(kResourceTypeIcon), TResourceId::Of(ids[i]), language, 0, images[i].Data});
    resources.push_back({TResourceId::Of(kResourceTypeGroupIcon), groupName, language, 0, MakeIconGroup(images, ids)});
    SortResources(resources);
}

void SetVersionResource(TResourceList& resources, const TBranding& branding)
{
    SortResources(resources);
    TVersionInfo info;
    TResourceId name = TResourceId::Of(1);
    uint16_t language = kLanguageEnglishUs;
    if (const TResource* current = FirstOfType(resources, kResourceTypeVersion)) {
        info = ReadVersionInfo(current->Data);
        name = current->Name;
        language = current->Language;
    }
    if (branding.Version) {
        info.SetVersion(*branding.Version);
        const std::string text = VersionNumberText(*branding.Version);
        const std::u16string units(text.begin(), text.end());
        info.SetString(u"FileVersion", units);
        info.SetString(u"ProductVersion", units);
    }
    if (branding.Product) info.SetString(u"ProductName", *branding.Product);
    if (branding.Company) info.SetString(u"CompanyName", *branding.Company);
    if (branding.Description) info.SetString(u"FileDescription", *branding.Description);
    if (branding.Copyright) info.SetString(u"LegalCopyright", *branding.Copyright);
    if (!branding.OriginalFilename.empty()) info.SetString(u"OriginalFilename", branding.OriginalFilename);
    std::vector<uint8_t> data = WriteVersionInfo(info);
    std::erase_if(resources, [](const TResource& r) { return IsType(r, kResourceTypeVersion); });
    resources.push_back({TResourceId::Of(kResourceTypeVersion), name, language, 0, std::move(data)});
    SortResources(resources);
}

std::vector<uint8_t> BrandLauncherImage(const std::vector<uint8_t>& image, const TBranding& branding)
{
    TResourceList resources = ReadImageResources(image);
    if (!branding.Icon.empty()) SetMainIconGroup(resources, branding.Icon);
    SetVersionResource(resources, branding);
    std::vector<uint8_t> branded = WriteImageResources(image, resources);
    const std::string marker = PayloadMarkerText();
    if (CountOf(branded, marker) > CountOf(image, marker)) {
        throw EResourceError("The icon or the version texts hold the payload marker's text \"" + marker +
                             "\", which must stand only once in the launcher image");
    }
    return branded;
}

} // namespace zki
