// The install's choice of components and tasks (Choices.h): each name
// looked up in the manifest once, the upgrade's earlier choice kept for what
// that version knew, the new version's defaults for the rest.
#include "programs/installer/Choices.h"

#include <algorithm>

#include "platform/Strings.h"

namespace zki {

namespace {

bool Named(const std::vector<std::string>& names, const std::string& name)
{
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameTextAscii(n, name); });
}

// Raises EInstallerUsage for a name given to the switch that has no match.
template <typename TFind>
void CheckNames(const std::optional<std::vector<std::string>>& given, const char* switchName, const char* what,
                TFind find)
{
    if (!given) return;
    for (const std::string& name : *given) {
        if (!find(name))
            throw EInstallerUsage(std::string(switchName) + ": the package has no " + what + " named \"" + name + "\"");
    }
}

}  // namespace

TChoice ResolveChoice(const TManifest& manifest, const TInstallerArguments& arguments,
                      const std::optional<TManifest>& installed)
{
    CheckNames(arguments.Components, kComponentsSwitch, "component",
               [&](const std::string& name) { return FindComponent(manifest, name) != nullptr; });
    CheckNames(arguments.Tasks, kTasksSwitch, "task",
               [&](const std::string& name) { return FindTask(manifest, name) != nullptr; });
    const std::optional<TChoice> before = installed ? std::optional<TChoice>(ChoiceOf(*installed)) : std::nullopt;
    TChoice choice;
    for (const TComponentSpec& component : manifest.Components) {
        bool chosen = component.Default;
        if (arguments.Components) {
            chosen = Named(*arguments.Components, component.Name);
        } else if (before && FindComponent(*installed, component.Name)) {
            chosen = Named(before->Components, component.Name);
        }
        if (chosen || component.Required) choice.Components.push_back(component.Name);
    }
    for (const TTaskSpec& task : manifest.Tasks) {
        bool chosen = task.Default;
        if (arguments.Tasks) {
            chosen = Named(*arguments.Tasks, task.Name);
        } else if (before && FindTask(*installed, task.Name)) {
            chosen = Named(before->Tasks, task.Name);
        }
        if (chosen) choice.Tasks.push_back(task.Name);
    }
    return choice;
}

TManifest WithChoice(const TManifest& manifest, const TChoice& choice)
{
    TManifest chosen = manifest;
    if (!manifest.Components.empty() || !manifest.Tasks.empty()) chosen.Chosen = choice;
    return chosen;
}

TLeftOutEntries::TLeftOutEntries(const TManifest& manifest)
{
    const TChoice choice = ChoiceOf(manifest);
    for (const TComponentSpec& component : manifest.Components) {
        if (Named(choice.Components, component.Name)) continue;
        for (const std::string& entry : component.Entries) leftOut_.insert(EntryKeyOf(entry));
    }
    // A prerequisite's program is packed to be run, never installed.
    for (const TPrerequisiteSpec& prerequisite : manifest.Prerequisites) leftOut_.insert(EntryKeyOf(prerequisite.File));
}

bool TLeftOutEntries::Installs(const std::string& name) const { return leftOut_.count(EntryKeyOf(name)) == 0; }

}  // namespace zki
