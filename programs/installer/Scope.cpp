// Whom an install is for: the switches, the installed version and the
// package's default, in that order, for a package that lets the install
// choose; the package's own privileges otherwise.
#include "programs/installer/Scope.h"

#include "programs/installer/Installer.h"
#include "programs/installer/TargetPath.h"
#include "programs/installer/Upgrade.h"

namespace zki {

namespace {

// Maps a fixed-privilege package to its only scope: Admin installs for all users, and any other
// value installs for the current user.
TInstallScope FixedScope(TPrivileges privileges)
{
    return privileges == TPrivileges::Admin ? TInstallScope::AllUsers : TInstallScope::CurrentUser;
}

const char* SwitchOf(TInstallScope scope)
{
    return scope == TInstallScope::AllUsers ? kAllUsersSwitch : kCurrentUserSwitch;
}

}  // namespace

TInstalledScopes FindInstalledScopes(TInstallerCalls& calls, const TManifest& package)
{
    // Each hive is checked separately, and a hive with no usable InstallLocation leaves its field
    // empty.
    const std::string& id = IdOf(package);
    return {RegisteredLocationIn(calls, id, TRegistryHive::CurrentUser),
            RegisteredLocationIn(calls, id, TRegistryHive::LocalMachine)};
}

const char* ScopeShown(TInstallScope scope)
{
    return scope == TInstallScope::AllUsers ? "for all users" : "for the current user";
}

TInstallScope ResolveScope(const TManifest& package, std::optional<TInstallScope> asked,
                           const TInstalledScopes& installed)
{
    if (package.Privileges != TPrivileges::Choose) {
        const TInstallScope fixed = FixedScope(package.Privileges);
        // When no scope switch was given, or the switch names the package's own scope, the install
        // goes ahead. Only a switch for the other scope is refused.
        if (asked && *asked != fixed) {
            throw EInstallerUsage(std::string("the package \"") + package.Name + "\" installs only " +
                                  ScopeShown(fixed) + ": " + SwitchOf(*asked) + " is not for it");
        }
        return fixed;
    }
    // When the package is registered in both scopes, the install fails whatever was asked, because
    // neither record can be chosen.
    if (installed.CurrentUser && installed.AllUsers) {
        throw EInstallError("\"" + package.Name + "\" is installed both for the current user (in " +
                            *installed.CurrentUser + ") and for all users (in " + *installed.AllUsers +
                            "): uninstall one of them first; nothing was changed");
    }
    // The check above leaves at most one hive set, so there names the single scope the package is
    // installed in, if any.
    std::optional<TInstallScope> there;
    if (installed.CurrentUser) there = TInstallScope::CurrentUser;
    if (installed.AllUsers) there = TInstallScope::AllUsers;
    // For example, a package installed for the current user and run with the all-users switch
    // fails, and the message names the current-user location.
    if (asked && there && *asked != *there) {
        const std::string& place = there == TInstallScope::AllUsers ? *installed.AllUsers : *installed.CurrentUser;
        throw EInstallError("\"" + package.Name + "\" is installed " + ScopeShown(*there) + " (in " + place +
                            "): uninstall it first to install it " + ScopeShown(*asked) + ", or install without " +
                            SwitchOf(*asked) + "; nothing was changed");
    }
    // The order of precedence is: the scope switch, then the scope of the installed copy, then the
    // package's DefaultScope.
    if (asked) return *asked;
    if (there) return *there;
    return package.DefaultScope;
}

TManifest ManifestForScope(const TManifest& package, TInstallScope scope)
{
    // Fixed packages come back unchanged. Only "choose" packages are turned into a user or admin
    // package here.
    if (package.Privileges != TPrivileges::Choose) return package;
    TManifest manifest = package;
    if (scope == TInstallScope::AllUsers) {
        // An all-users install keeps the manifest's own Target.
        manifest.Privileges = TPrivileges::Admin;
    } else {
        manifest.Privileges = TPrivileges::User;
        // A current-user install takes UserTarget, or the per-user default when UserTarget is
        // empty, and leaves it unexpanded.
        manifest.Target = package.UserTarget.empty() ? DefaultUserTarget(package.Name) : package.UserTarget;
    }
    // Privileges is no longer Choose, so UserTarget and DefaultScope are not read for this
    // manifest. They are reset to neutral values.
    manifest.UserTarget.clear();
    manifest.DefaultScope = TInstallScope::CurrentUser;
    return manifest;
}

}  // namespace zki
