// Whom an install is for, through VXInstall's whole runs against the fake
// system: the package's privileges and default scope, /CURRENTUSER and
// /ALLUSERS, an elevated run or not, and the scope an installed version has
// decide the folder, the hive, the shortcuts' and the PATH's scope and the
// store of the record; or the package file is started again through the
// prompt, or the run is refused. The uninstaller removes from the scope the
// install took.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "platform/PathText.h"
#include "programs/installer/InstallStore.h"
#include "programs/installer/Installer.h"
#include "programs/installer/Registration.h"
#include "programs/installer/Scope.h"
#include "programs/installer/TargetPath.h"
#include "support/FakeInstallerCalls.h"

using namespace zki;

namespace fs = std::filesystem;

namespace {

// The uninstall registration for the identity "hello" that MakeScoped gives every package;
// Registered reads its InstallLocation in either hive.
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\hello";
// The all-users PATH is read from this key in the local machine hive, while the current user's is
// read from "Environment" in the current user hive.
constexpr const char* kSystemEnvironment = kSystemEnvironmentKey;

// Where each scope lands: "$SCRATCH/all" for all users (the target),
// "$SCRATCH/user" for the current user (the user target). A package of
// fixed privileges is made with the one of its scope.
class InstallerScope : public InstallerRun {
public:
    // Every install here writes the uninstall registration that Registered and the refusals look
    // at, and its shortcuts go into a programs folder under the scratch root, made beforehand.
    void SetUp() override
    {
        InstallerRun::SetUp();
        registerForUninstall_ = true;
        calls_.ProgramsFolder = P("start menu");
        fs::create_directories(Root() / "start menu");
    }

    // Each package gets the identity "hello", a shortcut and a PATH entry for its data folder, so
    // that a run can be checked for hive, shortcut scope and PATH at once. Only a "choose" package
    // takes a user target and a default scope; an empty defaultScope leaves the option out. A
    // fixed "user" package targets $SCRATCH/user, every other one $SCRATCH/all.
    void MakeScoped(const std::string& privileges, const std::string& defaultScope)
    {
        std::vector<std::string> options = {
            "--id", "hello", "--privileges", privileges, "--shortcut", "Hello=readme.txt", "--add-to-path", "data"};
        if (privileges == "choose") {
            options.insert(options.end(), {"--user-target", "$SCRATCH/user"});
            if (!defaultScope.empty()) options.insert(options.end(), {"--default-scope", defaultScope});
        }
        MakePackage(privileges == "user" ? "$SCRATCH/user" : "$SCRATCH/all", options);
    }

    // Empty when the hive holds no registration; otherwise the folder the install recorded,
    // compared with the normalized scope folder.
    std::optional<std::string> Registered(TRegistryHive hive)
    {
        return calls_.ReadRegistryText(hive, kUninstallKey, "InstallLocation");
    }
    // The record of an install exists when its list file is in the store for that folder;
    // "store/machine" holds all-users records, "store/user" the current user's.
    bool HasRecord(const char* store, const char* folder) const
    {
        return fs::exists(RecordFor(P(store), NormalPath(P(folder))).List());
    }
    // Resets the system to nothing installed; the registry values given stay.
    void Forget()
    {
        // The start menu folder is made again right away because the fake's programs folder points
        // at it.
        for (const char* folder : {"all", "user", "store", "start menu"}) fs::remove_all(Root() / folder);
        fs::create_directories(Root() / "start menu");
        // The fresh fake also forgets elevation, elevated starts and shortcut calls, so
        // ProgramsFolder must be set again as in SetUp.
        calls_ = TFakeInstallerCalls();
        calls_.ProgramsFolder = P("start menu");
    }
};

// How a run ends: installed for the current user, installed for all users, the package file
// started again elevated through the prompt, or refused.
enum class TLands { User, All, Restart, Refused };

TEST_F(InstallerScope, PrivilegesSwitchesElevationAndTheInstalledScopeDecide)
{
    struct TCase {
        const char* What;
        const char* Privileges;
        const char* DefaultScope;         // choose only; empty: not given (user)
        std::vector<std::string> Before;  // switches of an earlier install (elevated); empty: none
        std::vector<std::string> Switches;
        bool Elevated;
        TLands Lands;
        int Code;
        std::vector<std::string> Restarted;  // the package's arguments through the prompt
        // Only a refused case gives a message; the refusals end with 1 where an installed scope
        // conflicts with the switch and with 2 where the switches do not suit the package.
        const char* Message;                 // in what the refusal says
    };
    // For example, "the all default, not elevated" starts the package again with "/ALLUSERS" put
    // before its own "/S" and "/D=/x y", while a run that gave /ALLUSERS itself is started again
    // with its switches unchanged.
    const TCase cases[] = {
        {"choose: the default scope, user", "choose", "", {}, {"/S"}, false, TLands::User, 0, {}, ""},
        {"choose: the default scope, all", "choose", "all", {}, {"/S"}, true, TLands::All, 0, {}, ""},
        {"choose: /ALLUSERS, elevated", "choose", "user", {}, {"/S", "/ALLUSERS"}, true, TLands::All, 0, {}, ""},
        {"choose: /CURRENTUSER over an all default",
         "choose",
         "all",
         {},
         {"/CURRENTUSER", "/S"},
         false,
         TLands::User,
         0,
         {},
         ""},
        {"choose: /CURRENTUSER, elevated", "choose", "all", {}, {"/S", "/currentuser"}, true, TLands::User, 0, {}, ""},
        {"choose: /ALLUSERS, not elevated: the prompt",
         "choose",
         "user",
         {},
         {"/S", "/ALLUSERS"},
         false,
         TLands::Restart,
         0,
         {"/S", "/ALLUSERS"},
         ""},
        {"choose: the all default, not elevated: the prompt, told",
         "choose",
         "all",
         {},
         {"/S", "/D=/x y"},
         false,
         TLands::Restart,
         0,
         {"/ALLUSERS", "/S", "/D=/x y"},
         ""},
        {"choose: an upgrade keeps the user scope",
         "choose",
         "all",
         {"/S", "/CURRENTUSER"},
         {"/S"},
         true,
         TLands::User,
         0,
         {},
         ""},
        {"choose: an upgrade keeps the all scope",
         "choose",
         "user",
         {"/S", "/ALLUSERS"},
         {"/S"},
         true,
         TLands::All,
         0,
         {},
         ""},
        {"choose: the other scope than installed",
         "choose",
         "user",
         {"/S", "/ALLUSERS"},
         {"/S", "/CURRENTUSER"},
         true,
         TLands::Refused,
         1,
         {},
         "is installed for all users (in "},
        {"user package: /CURRENTUSER fits", "user", "", {}, {"/S", "/CURRENTUSER"}, false, TLands::User, 0, {}, ""},
        {"user package: /ALLUSERS does not",
         "user",
         "",
         {},
         {"/S", "/ALLUSERS"},
         true,
         TLands::Refused,
         2,
         {},
         "installs only for the current user: /ALLUSERS is not for it"},
        {"admin package: /ALLUSERS fits", "admin", "", {}, {"/S", "/ALLUSERS"}, true, TLands::All, 0, {}, ""},
        {"admin package: /CURRENTUSER does not",
         "admin",
         "",
         {},
         {"/S", "/CURRENTUSER"},
         false,
         TLands::Refused,
         2,
         {},
         "installs only for all users: /CURRENTUSER is not for it"},
        {"both switches",
         "choose",
         "",
         {},
         {"/S", "/ALLUSERS", "/CURRENTUSER"},
         true,
         TLands::Refused,
         2,
         {},
         "give /CURRENTUSER or /ALLUSERS, not both"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from no folders, no records and a fresh fake before its package is
        // made.
        Forget();
        MakeScoped(c.Privileges, c.DefaultScope);
        std::string errors;
        // The earlier install runs elevated so that it may take either scope; its failure stops
        // the case, since every later check rests on it.
        if (!c.Before.empty()) {
            calls_.Elevated = true;
            ASSERT_EQ(Install(errors, c.Before), 0) << errors;
            // Clearing the shortcut calls lets the check below see only those of the run under
            // test.
            calls_.ShellFolderAllUsers.clear();
            CopyArchive1();  // the install removed it, as it does the launcher's copy
        }
        const bool installedBefore = !c.Before.empty();
        // Elevation is set only now, so the earlier install's elevated state does not leak into
        // the run under test.
        calls_.Elevated = c.Elevated;
        EXPECT_EQ(Install(errors, c.Switches), c.Code) << errors;

        // A restart must be a single elevated start of the package file, its command line split
        // back into the expected arguments; any other ending must start nothing elevated.
        if (c.Lands == TLands::Restart) {
            ASSERT_EQ(calls_.ElevatedStarts.size(), 1u);
            EXPECT_EQ(calls_.ElevatedStarts[0].first, P("pkg")) << "the package file itself, never a copy";
            EXPECT_EQ(SplitCommandLine(calls_.ElevatedStarts[0].second), c.Restarted);
        } else {
            EXPECT_TRUE(calls_.ElevatedStarts.empty());
        }
        if (c.Lands == TLands::Refused) {
            EXPECT_NE(errors.find(c.Message), std::string::npos) << errors;
        }
        // After a restart or a refusal nothing may have been installed, but where an earlier
        // install exists its folder and registration rightly remain, so those checks are left out;
        // the install checks below are skipped either way.
        if (c.Lands == TLands::Refused || c.Lands == TLands::Restart) {
            if (!installedBefore) {
                EXPECT_FALSE(fs::exists(Root() / "all")) << "nothing installed";
                EXPECT_FALSE(fs::exists(Root() / "user")) << "nothing installed";
                EXPECT_FALSE(Registered(TRegistryHive::CurrentUser));
                EXPECT_FALSE(Registered(TRegistryHive::LocalMachine));
            }
            continue;
        }
        // An install must land wholly in one scope: the file in that scope's folder, nothing in
        // the other folder, the registration only in the matching hive and the record only in the
        // matching store.
        const bool all = c.Lands == TLands::All;
        EXPECT_TRUE(fs::exists(Root() / (all ? "all" : "user") / "readme.txt"));
        EXPECT_FALSE(fs::exists(Root() / (all ? "user" : "all"))) << "nothing in the other scope's folder";
        EXPECT_EQ(Registered(all ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser),
                  NormalPath(P(all ? "all" : "user")));
        EXPECT_FALSE(Registered(all ? TRegistryHive::CurrentUser : TRegistryHive::LocalMachine));
        EXPECT_TRUE(HasRecord(all ? "store/machine" : "store/user", all ? "all" : "user"));
        EXPECT_FALSE(HasRecord(all ? "store/user" : "store/machine", all ? "all" : "user"));
        // Every shortcut folder asked for must have the same all-users flag as the scope; the next
        // check matters because an empty list would pass this one without any shortcut having been
        // made.
        EXPECT_EQ(calls_.ShellFolderAllUsers, std::vector<bool>(calls_.ShellFolderAllUsers.size(), all));
        EXPECT_FALSE(calls_.ShellFolderAllUsers.empty());
        // The PATH entry for the data folder goes to the system environment for all users and to
        // the user's Environment key otherwise.
        const auto path = calls_.ReadRegistryText(all ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser,
                                                  all ? kSystemEnvironment : "Environment", "Path");
        ASSERT_TRUE(path);
        EXPECT_NE(path->find(NormalPath(P(all ? "all/data" : "user/data"))), std::string::npos) << *path;
        // The record is that of a package of the scope's fixed privileges.
        EXPECT_NE(ReadRecord(all ? "all" : "user", kPackageRecordName)
                      .find(all ? "Privileges=admin\r\n" : "Privileges=user\r\n"),
                  std::string::npos);
    }
}

// An identity registered in both hives is refused, naming both places,
// whatever the switches ask; nothing is installed.
TEST_F(InstallerScope, AnIdentityInstalledInBothScopesIsRefused)
{
    // The "choose" package with no default scope is made once; every set of switches, including
    // the plain silent run, must be refused.
    MakeScoped("choose", "");
    for (const std::vector<std::string>& switches :
         {std::vector<std::string> {"/S"}, {"/S", "/ALLUSERS"}, {"/S", "/CURRENTUSER"}}) {
        // Both registrations are written in each pass, so every set of switches meets the same two
        // places; result code 1 and a message naming both folders are expected, and neither scope
        // folder may appear.
        calls_.WriteRegistryValues(TRegistryHive::CurrentUser, kUninstallKey,
                                   {{"InstallLocation", false, P("old user"), 0}});
        calls_.WriteRegistryValues(TRegistryHive::LocalMachine, kUninstallKey,
                                   {{"InstallLocation", false, P("old all"), 0}});
        std::string errors;
        EXPECT_EQ(Install(errors, switches), 1) << errors;
        EXPECT_NE(errors.find("installed both for the current user (in " + P("old user") + ") and for all users (in " +
                              P("old all") + ")"),
                  std::string::npos)
            << errors;
        EXPECT_FALSE(fs::exists(Root() / "all"));
        EXPECT_FALSE(fs::exists(Root() / "user"));
    }
}

// The uninstaller of each scope removes the registration, the PATH entry
// and the record of that scope.
TEST_F(InstallerScope, TheUninstallerRemovesFromTheScopeInstalled)
{
    // Each scope is installed silently with its switch, then uninstalled through the uninstaller's
    // command line given that scope's folder.
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all users" : "current user");
        Forget();
        MakeScoped("choose", "");
        std::string errors;
        ASSERT_EQ(Install(errors, {"/S", all ? "/ALLUSERS" : "/CURRENTUSER"}), 0) << errors;
        const TRegistryHive hive = all ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser;
        ASSERT_TRUE(Registered(hive));
        ASSERT_EQ(Run({"--uninstall", P(all ? "all" : "user"), "/S"}, errors), 0) << errors;
        EXPECT_FALSE(Registered(hive));
        EXPECT_FALSE(fs::exists(Root() / (all ? "all" : "user") / "readme.txt"));
        EXPECT_FALSE(HasRecord(all ? "store/machine" : "store/user", all ? "all" : "user"));
        const auto path = calls_.ReadRegistryText(hive, all ? kSystemEnvironment : "Environment", "Path");
        // After the uninstall the PATH value may be gone altogether, or must at least no longer
        // name the scope's data folder.
        EXPECT_TRUE(!path || path->find(NormalPath(P(all ? "all/data" : "user/data"))) == std::string::npos);
    }
}

// The manifest a scope gives: the scope's privileges and target, the
// installer's default user target when the package names none.
TEST(InstallerScopeManifest, TakesTheScopesPrivilegesAndTarget)
{
    // For all users the scope gives administrator privileges and keeps the target; for the current
    // user it gives user privileges and the installer's default user target for the name, until
    // the package names a user target, which then becomes the target and leaves the user target
    // empty. A package of fixed privileges keeps its target whatever scope is asked.
    TManifest package;
    package.Name = "Hello";
    package.Target = "%ProgramFiles%\\Hello";
    package.Privileges = TPrivileges::Choose;
    package.DefaultScope = TInstallScope::AllUsers;
    TManifest all = ManifestForScope(package, TInstallScope::AllUsers);
    EXPECT_EQ(all.Privileges, TPrivileges::Admin);
    EXPECT_EQ(all.Target, package.Target);
    TManifest user = ManifestForScope(package, TInstallScope::CurrentUser);
    EXPECT_EQ(user.Privileges, TPrivileges::User);
    EXPECT_EQ(user.Target, DefaultUserTarget("Hello"));
    package.UserTarget = "%LOCALAPPDATA%\\Hello";
    user = ManifestForScope(package, TInstallScope::CurrentUser);
    EXPECT_EQ(user.Target, "%LOCALAPPDATA%\\Hello");
    EXPECT_TRUE(user.UserTarget.empty());
    EXPECT_NE(FormatManifest(user).find("\r\nVersion=4\r\n"), std::string::npos) << "recorded as a user package's";
    TManifest fixed = package;
    fixed.Privileges = TPrivileges::Admin;
    EXPECT_EQ(ManifestForScope(fixed, TInstallScope::CurrentUser).Target, package.Target) << "fixed: as it is";
}

}  // namespace

// The scope page of a window install: shown only where nothing decided the
// scope, its proposal the package's default; all users from a run without
// administrator rights starts the package file again with /ALLUSERS, which
// then asks nothing more.
TEST_F(InstallerScope, TheScopePageDecidesWhereNothingElseDid)
{
    // Picked empty means the user takes what the page proposes; Shown empty means no scope page
    // was shown at all.
    const struct {
        const char* What;
        const char* Privileges;
        const char* DefaultScope;
        bool Elevated;
        std::vector<std::string> Switches;
        std::optional<TInstallScope> Picked;  // the user's pick; nothing: the proposal
        std::optional<TInstallScope> Shown;   // the scope the page proposed; nothing: no page
        TLands Lands;
    } cases[] = {
        {"the default, for me", "choose", "user", false, {}, {}, TInstallScope::CurrentUser, TLands::User},
        {"all users picked",
         "choose",
         "user",
         false,
         {},
         TInstallScope::AllUsers,
         TInstallScope::CurrentUser,
         TLands::Restart},
        {"all users proposed", "choose", "all", false, {}, {}, TInstallScope::AllUsers, TLands::Restart},
        {"all users, elevated",
         "choose",
         "user",
         true,
         {},
         TInstallScope::AllUsers,
         TInstallScope::CurrentUser,
         TLands::All},
        {"me, elevated", "choose", "all", true, {}, TInstallScope::CurrentUser, TInstallScope::AllUsers, TLands::User},
        {"the switch decides", "choose", "user", true, {"/ALLUSERS"}, TInstallScope::CurrentUser, {}, TLands::All},
        {"fixed privileges", "user", "", false, {}, TInstallScope::AllUsers, {}, TLands::User},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Forget();
        MakeScoped(c.Privileges, c.DefaultScope);
        // The fake user's pick on the scope page; it takes effect only where the page is shown.
        chosenScope_ = c.Picked;
        calls_.Elevated = c.Elevated;
        std::string errors;
        EXPECT_EQ(Install(errors, c.Switches), 0) << errors;
        // The window pages are always shown; only the scope page within them depends on the case.
        ASSERT_TRUE(ui_.Pages);
        EXPECT_EQ(ui_.Pages->Scope, c.Shown);
        // A shown page offers both folders, normalized, and marks all users as a restart exactly
        // when the run is not elevated.
        if (c.Shown) {
            EXPECT_EQ(ui_.Pages->CurrentUserTarget, NormalPath(P("user")));
            EXPECT_EQ(ui_.Pages->AllUsersTarget, NormalPath(P("all")));
            EXPECT_EQ(ui_.Pages->AllUsersRestarts, !c.Elevated);
        }
        // A restart from the page passes only "/ALLUSERS", since these cases give no switches of
        // their own, and installs nothing in this run.
        if (c.Lands == TLands::Restart) {
            ASSERT_EQ(calls_.ElevatedStarts.size(), 1u);
            EXPECT_EQ(calls_.ElevatedStarts[0].first, P("pkg"));
            EXPECT_EQ(SplitCommandLine(calls_.ElevatedStarts[0].second), std::vector<std::string> {"/ALLUSERS"});
            EXPECT_FALSE(fs::exists(Root() / "all")) << "nothing installed";
            EXPECT_FALSE(fs::exists(Root() / "user")) << "nothing installed";
            continue;
        }
        // "The switch decides" and "fixed privileges" show no page, so their pick is ignored and
        // the switch or the package's own scope sets where they land.
        EXPECT_TRUE(calls_.ElevatedStarts.empty());
        const bool all = c.Lands == TLands::All;
        EXPECT_TRUE(fs::exists(Root() / (all ? "all" : "user") / "readme.txt"));
        EXPECT_FALSE(fs::exists(Root() / (all ? "user" : "all")));
        EXPECT_EQ(Registered(all ? TRegistryHive::LocalMachine : TRegistryHive::CurrentUser),
                  NormalPath(P(all ? "all" : "user")));
    }
}
