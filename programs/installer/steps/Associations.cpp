/*
 * Turns a file type or URL protocol spec into the registry writes that put it under
 * Software\Classes of the install's hive. AssociationWrites and ProtocolWrites each choose the
 * hive from the privileges through HiveFor and build their own keys. Both then call AddOpenWrites
 * for the icon and the open command they share. IconText and CommandText check each package path
 * before turning it into a path below the target. Only AssociationWrites reads the registry, to
 * decide whether the extension's default may be taken.
 */
#include "programs/installer/steps/Associations.h"

#include "programs/installer/Registration.h"

namespace zki {

namespace {

constexpr const char* kOpenWithKey = "OpenWithProgids";
constexpr const char* kIconKey = "DefaultIcon";
constexpr const char* kCommandKey = "shell\\open\\command";
constexpr const char* kUrlProtocolName = "URL Protocol";

TRegistryWrite TextWrite(TRegistryHive hive, const std::string& key, const std::string& name, const std::string& text)
{
    TRegistryWrite write;
    write.Where.Hive = hive;
    write.Where.Key = std::string(kClassesKey) + "\\" + key;
    write.Where.Name = name;
    write.Where.Shell = true;
    write.Data.Type = TRegistryType::String;
    write.Data.Text = text;
    return write;
}

// "PATH,INDEX" of an icon given as "FILE,INDEX" (or "FILE": index 0) below
// the target.
std::string IconText(const std::string& icon, const std::string& target)
{
    CheckIcon(icon, "an icon");
    const std::string file = IconFile(icon);
    // When IconFile returns only the part before the index, the index is the text after the
    // separator: for "app.exe,2" with file "app.exe" (7 characters) it is substr(8) = "2"; for
    // "app.exe" alone the sizes are equal and the index is "0".
    const std::string index = file.size() < icon.size() ? icon.substr(file.size() + 1) : "0";
    return InstalledPath(target, file) + "," + index;
}

// "\"PATH\" ARGUMENTS" of file below the target.
std::string CommandText(const std::string& file, const std::string& arguments, const TPlaceholders& placeholders)
{
    CheckPackagePath(file, "the file of a file type or a protocol");
    // Keep leaves %1 and any %VAR% for the shell to fill; the path is quoted so that a target with
    // spaces stays one argument.
    const std::string expanded = ExpandPlaceholders(arguments, placeholders, TVariables::Keep);
    return "\"" + InstalledPath(placeholders.App, file) + "\"" + (expanded.empty() ? "" : " " + expanded);
}

// The DefaultIcon and the open command of a ProgID or a scheme.
void AddOpenWrites(std::vector<TRegistryWrite>& writes, TRegistryHive hive, const std::string& key,
                   const std::string& file, const std::string& arguments, const std::string& icon,
                   const TPlaceholders& placeholders)
{
    if (!icon.empty()) writes.push_back(TextWrite(hive, key + "\\" + kIconKey, "", IconText(icon, placeholders.App)));
    writes.push_back(TextWrite(hive, key + "\\" + kCommandKey, "", CommandText(file, arguments, placeholders)));
}

}  // namespace

std::vector<TRegistryWrite> AssociationWrites(TInstallerCalls& calls, const TAssociationSpec& spec,
                                              TPrivileges privileges, const TPlaceholders& placeholders)
{
    const TRegistryHive hive = HiveFor(TRegistryRoot::Auto, privileges);
    std::vector<TRegistryWrite> writes;
    // "Open with" lists programs by the names of empty values without a type.
    TRegistryWrite openWith = TextWrite(hive, spec.Extension + "\\" + kOpenWithKey, spec.ProgId, "");
    // Replaces the string data TextWrite set with typeless, empty data.
    openWith.Data = TRegistryData {TRegistryType::None, {}, {}, 0, {}};
    writes.push_back(openWith);
    TRegistryWrite type = TextWrite(hive, spec.Extension, "", spec.ProgId);
    // Read in the native view, at the same key and name the default would be written to.
    const std::optional<TRegistryData> owner =
        calls.ReadRegistryValue(hive, TRegistryView::Native, type.Where.Key, type.Where.Name);
    // The default is free when it is missing, or is string text that is empty or already names
    // this ProgID; a value of any other type counts as another program's.
    const bool free = !owner || ((owner->Type == TRegistryType::String || owner->Type == TRegistryType::Expand) &&
                                 (owner->Text.empty() || SameRegistryName(owner->Text, spec.ProgId)));
    if (free) {
        // On removal the default goes only while it still holds this ProgID, so a later owner's
        // value stays.
        type.Where.Rule = TRemovalRule::IfUnchanged;
        type.Where.Text = spec.ProgId;
        writes.push_back(type);
    }
    // The ProgID's description is written only when given, unlike a protocol's, which is written
    // even when empty.
    if (!spec.Description.empty()) writes.push_back(TextWrite(hive, spec.ProgId, "", spec.Description));
    AddOpenWrites(writes, hive, spec.ProgId, spec.File, spec.Arguments, spec.Icon, placeholders);
    return writes;
}

std::vector<TRegistryWrite> ProtocolWrites(const TProtocolSpec& spec, TPrivileges privileges,
                                           const TPlaceholders& placeholders)
{
    const TRegistryHive hive = HiveFor(TRegistryRoot::Auto, privileges);
    std::vector<TRegistryWrite> writes;
    writes.push_back(TextWrite(hive, spec.Scheme, "", spec.Description));
    // The empty "URL Protocol" value is what marks the key as a URL scheme for the shell.
    writes.push_back(TextWrite(hive, spec.Scheme, kUrlProtocolName, ""));
    AddOpenWrites(writes, hive, spec.Scheme, spec.File, spec.Arguments, spec.Icon, placeholders);
    return writes;
}

}  // namespace zki
