// Whom an install is for: the current user or all users.
//
// A package of fixed privileges has one answer: a user package installs
// for the current user, an admin package for all users; /CURRENTUSER or
// /ALLUSERS that asks for the other is refused as a usage error. A
// "choose" package's install takes the switch's scope, else the scope its
// installed version has (its identity in the system's list of installed
// programs, either hive), else the package's DefaultScope. The manifest the
// install then works with is that of a package of fixed privileges for the
// scope (ManifestForScope): targets, hive, shortcuts, PATH and store follow
// from its privileges exactly as they do for user and admin packages, and
// the install's record holds the scope taken, which the uninstaller and the
// next upgrade read.
#pragma once

#include <optional>
#include <string>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"

namespace zki {

// Where the package's identity is installed, by scope: the install
// location each hive's list of installed programs holds.
struct TInstalledScopes {
    std::optional<std::string> CurrentUser;
    std::optional<std::string> AllUsers;
};

// The scopes the identity of package is installed in (registry only; a
// system without one finds none).
TInstalledScopes FindInstalledScopes(TInstallerCalls& calls, const TManifest& package);

// "for the current user" or "for all users", for the log and messages.
const char* ScopeShown(TInstallScope scope);

// The scope of an install of package (see the top of this file). Raises
// EInstallerUsage when asked, for a package of fixed privileges, is the
// scope it does not install for; EInstallError (what the message names:
// both places, or the installed one) when a "choose" package's identity is
// installed in both scopes, or asked is not the scope it is installed in
// (an install in the other scope would leave two).
TInstallScope ResolveScope(const TManifest& package, std::optional<TInstallScope> asked,
                           const TInstalledScopes& installed);

// package as a package of fixed privileges for scope: admin with its
// Target for all users, user with its UserTarget (or DefaultUserTarget)
// for the current user; the scope's keys cleared. A package of fixed
// privileges comes back as it is.
TManifest ManifestForScope(const TManifest& package, TInstallScope scope);

}  // namespace zki
