// The installer's manifest: a small, versioned text entry in archive 1 of a
// package ("Installer\manifest.ini") that tells the installer the package's
// name and its target directory.
//
//   ; zki package manifest
//   [Package]
//   Version=3
//   Name=Hello
//   Id=Hello
//   Target=$HOME/hello
//   Privileges=user
//   DisplayVersion=1.2.0.0
//   Publisher=Example Ltd
//   License=Installer\license.txt
//   Shortcut=Hello=bin\hello.exe|--greet
//   DesktopShortcut=Hello=bin\hello.exe
//   AddToPath=bin
//   Run=bin\hello.exe
//   SideImage=Installer\side-image.png
//   HeaderImage=Installer\header-image.bmp
//   Welcome=yes
//
// Lines are "Key=Value" (keys folded a to z, values taken as written up to
// the line end), ';' or '#' start a comment line, "[Package]" is the only
// section. Version is required; a higher version than this program knows is
// refused. The target text is stored as given; the installer expands
// variables in it on the machine it runs on. Version 2 added Privileges
// (user or admin: whether the installer needs an elevated process),
// DisplayVersion and Publisher (shown in the system's list of installed
// programs); a version 1 manifest gets the privileges its target implies.
// Version 3 added Id, the package's identity across its versions: a
// package whose Id is installed already is an upgrade of it. A manifest
// without one takes its Name as the Id. Version 4 added what the installer
// does besides copying files: License names archive 1's entry with the
// licence text shown before the install; Shortcut (Start menu) and
// DesktopShortcut, repeatable, are "NAME=FILE" or "NAME=FILE|ARGUMENTS"
// with FILE relative to the target; AddToPath is a directory relative to
// the target for the user's (or, admin, the system's) PATH; Run is a file
// relative to the target the last page offers to start. The publisher's
// images came later within version 4 (a reader that does not know them
// shows the pages without them): SideImage and HeaderImage name archive
// 1's entries with the images (PageImage.h) and Welcome=yes adds a welcome
// page before the others.
//
// Version 5 added the install's choices. Component (repeatable) is
// "NAME|required", "NAME|default" or "NAME|optional" (chosen always, unless
// deselected, only when chosen); ComponentText "NAME|LANGUAGE|TEXT" its
// description (LANGUAGE empty for one given without a language);
// ComponentFile "NAME|ENTRY" an entry of archive 2 it owns. Task is
// "NAME|default" or "NAME|optional", TaskText as ComponentText. A shortcut
// and AddToPath may begin with "<task:NAME component:NAME>" (either or
// both): the item is made only when those are chosen. ChosenComponents and
// ChosenTasks, comma lists, are in the install's record only: what the
// install chose. A manifest with none of these is written as version 4,
// byte for byte as before, so older installers read it.
//
// Version 6 added the package whose scope the install chooses:
// Privileges=choose, with UserTarget (the target of an install for the
// current user; empty: the installer's default) and DefaultScope ("user" or
// "all": the scope when nothing else decides). Target is then the target
// of an install for all users. Only such a manifest is written as version
// 6; the install's record holds the scope it took as Privileges (user or
// admin) with that scope's target, as a package of fixed privileges does.
//
// A licence given by language came later within version 4: LicenseFile
// (repeatable) is "LANGUAGE|ENTRY", archive 1's entry with the licence in
// that language, and License names the one shown when none of them is the
// user's (the English one, else the first). A reader that does not know
// LicenseFile shows that one, as it shows a single licence.
//
// Version 7 added what the install does besides files. [Package] gains
// MinWindows and MaxWindows ("MAJOR.MINOR" or "MAJOR.MINOR.BUILD": the
// Windows versions the package supports). After [Package] comes one section
// per item, in the order the package file gives them, each kind together:
//
//   [Registry]
//   Root=HKA
//   Key=Software\Hello
//   Name=InstallDir
//   Type=string
//   Value={app}
//   Uninstall=delete
//   [Association]
//   Extension=.hello
//   ProgId=Hello.Document
//   Description=Hello document
//   File=bin\hello.exe
//   Arguments="%1"
//   Icon=bin\hello.exe,0
//   [Protocol]
//   Scheme=hello
//   File=bin\hello.exe
//   [Prerequisite]
//   Description=Visual C++ runtime
//   File=redist\vc_redist.x64.exe
//   Arguments=/install /quiet /norestart
//   SuccessCodes=0,1638,3010
//   SkipIfKey=HKLM\SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64
//   SkipIfName=Installed
//   [Action]
//   File=bin\setup-helper.exe
//   When=after-install
//   Hidden=yes
//   [Environment]
//   Name=HELLO_HOME
//   Value={app}
//   Mode=set
//
// [Registry]: Root HKA, HKCU or HKLM; View native, 32 or 64 (left out:
// native); Key below the root; Name (empty: the key's default value); Type
// string, expand, dword, qword, multi or binary; Value (multi: one line per
// string, in order; dword and qword a decimal or 0x number; binary hex
// pairs); Uninstall delete or keep. [Association] and [Protocol]: Icon
// "FILE,INDEX" or FILE. [Prerequisite]: SuccessCodes a comma list of
// decimal codes (left out: 0); SkipIfKey a key with its root (HKLM\...,
// HKCU\... or HKA\...), SkipIfName a value under it (left out: the key
// being there is enough), SkipIfView as View. [Action]: When after-install
// or before-uninstall, SuccessCodes as for prerequisites, Hidden yes or no.
// [Environment]: Mode set, append or prepend. Task= and Component= in any
// of these sections are what the item needs chosen. Keys are folded a to z
// and values taken as written, as in [Package]; a section refuses a key it
// does not know and one that is missing (Registry: Key and Type;
// Association: Extension, ProgId and File; Protocol: Scheme and File;
// Prerequisite: File; Action: File and When; Environment: Name and Value).
// Only a manifest with any of these is written as version 7; one without
// them keeps the version and the text it had.
//
// Version 8 added what the system's list of programs and package managers'
// listings show of a package, in [Package]: HomePage and SupportUrl
// (http:// or https:// URLs), LicenseName (the licence's short name, "MIT"),
// WingetId (the package's identifier in winget's repository,
// "Example.Hello") and Description (one line about the program). Each is
// written only when given, and only a manifest with any of them is written
// as version 8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/InstallerCalls.h"
#include "platform/RegistryTypes.h"

namespace zki {

constexpr const char* kManifestEntryName = "Installer\\manifest.ini";
constexpr const char* kLicenseEntryName = "Installer\\license.txt";
// A licence by language is "Installer\license-LANGUAGE.txt", the code in
// lower case with '-' between its tags.
constexpr const char* kLicenseEntryPrefix = "Installer\\license-";
constexpr int kManifestVersion = 8;
// The version of a manifest without the listings' keys (HomePage,
// SupportUrl, LicenseName, WingetId, Description).
constexpr int kManifestVersionWithoutListing = 7;
// The version of such a manifest without the items besides files (registry
// values, file types, protocols, prerequisites, actions, environment
// variables) and without Windows versions.
constexpr int kManifestVersionWithoutItems = 6;
// The version of a manifest of the same kind whose privileges are fixed.
constexpr int kManifestVersionWithoutScope = 5;
// The version of a manifest without components, tasks and conditions.
constexpr int kManifestVersionWithoutChoices = 4;
// The longest language code ("en", "pt-BR", "zh-Hant").
constexpr size_t kLanguageCodeMaxSize = 16;
// The longest name of a component or a task.
constexpr size_t kOptionNameMaxSize = 64;
// The licence text is read whole into the page; readers refuse more.
constexpr int32_t kLicenseMaxSize = 1024 * 1024;
// A manifest is a few short lines. Readers refuse a manifest entry that
// claims more before expanding it, so that a damaged archive 1 cannot make
// them expand and hold whatever size its header claims.
constexpr int32_t kManifestMaxSize = 64 * 1024;
// The longest extension of a file type, its '.' included.
constexpr size_t kExtensionMaxSize = 64;
// The longest ProgID and URL scheme.
constexpr size_t kProgIdMaxSize = 255;
constexpr size_t kSchemeMaxSize = 64;
// The bounds of a winget identifier: its parts, each part's characters and
// the whole text.
constexpr size_t kWingetIdMinParts = 2;
constexpr size_t kWingetIdMaxParts = 8;
constexpr size_t kWingetIdPartMaxSize = 32;
constexpr size_t kWingetIdMaxSize = 128;
// The longest link a listing takes, as winget's manifests bound theirs.
constexpr size_t kListingUrlMaxSize = 2048;

// A manifest that cannot be written or read; the message says why.
class EInvalidManifest : public Exception {
public:
    explicit EInvalidManifest(const std::string& reason) : Exception("installer manifest: " + reason), reason_(reason)
    {
    }
    // The message without its "installer manifest: ", for a reader of
    // another file (zki's options and package file) that runs the same check.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// Whether the installer must run elevated (admin) or as the user starting
// it, or (choose) installs for the current user or for all users, as the
// install decides.
enum class TPrivileges { User, Admin, Choose };

// Whom an install of a "choose" package is for.
enum class TInstallScope { CurrentUser, AllUsers };

// What an item besides files (a shortcut, the PATH entry) needs chosen to
// be made: a task, a component, both, or (both empty) nothing.
struct TChoiceCondition {
    std::string Task;
    std::string Component;

    bool Empty() const { return Task.empty() && Component.empty(); }
    bool operator==(const TChoiceCondition&) const = default;
};

// A shortcut the installer makes: Name.lnk, to File (relative to the
// target) with Arguments, when When is chosen.
struct TShortcutSpec {
    std::string Name;
    std::string File;
    std::string Arguments;
    TChoiceCondition When;

    bool operator==(const TShortcutSpec&) const = default;
};

// A text given once (Language empty) or in one language ("en", "de").
struct TLocalText {
    std::string Language;
    std::string Text;

    bool operator==(const TLocalText&) const = default;
};

// An optional part of the payload, owning the entries of archive 2 it names.
struct TComponentSpec {
    std::string Name;                      // what /COMPONENTS= names it by
    std::vector<TLocalText> Descriptions;  // none, one, or one per language
    bool Required = false;                 // always installed
    bool Default = true;                   // chosen unless deselected
    std::vector<std::string> Entries;      // entry names of archive 2, as the archive holds them

    bool operator==(const TComponentSpec&) const = default;
};

// Something the install does besides copying files, chosen or not.
struct TTaskSpec {
    std::string Name;  // what /TASKS= names it by
    std::vector<TLocalText> Descriptions;
    bool Default = true;

    bool operator==(const TTaskSpec&) const = default;
};

// The components and tasks an install chose, by name.
struct TChoice {
    std::vector<std::string> Components;
    std::vector<std::string> Tasks;

    bool operator==(const TChoice&) const = default;
};

// Where a registry item goes: the current user's hive, the machine's, or
// (Auto, "HKA") the machine's for an install for all users and the user's
// for an install for the current user.
enum class TRegistryRoot { CurrentUser, LocalMachine, Auto };

// A registry value the install writes ([[registry]]). Value is the text as
// the package file gives it: placeholders ({app}, {sys}, {pf}, {tmp},
// %VAR%) are expanded by the installer for String, Expand and Multi;
// Dword and Qword hold a decimal or 0x number; Binary hex digits (pairs,
// spaces allowed); Multi its strings in Strings (Value unused).
struct TRegistrySpec {
    TRegistryRoot Root = TRegistryRoot::Auto;
    std::string Key;   // below the root, backslashes, no leading or trailing one
    std::string Name;  // empty: the key's default value
    TRegistryType Type = TRegistryType::String;
    std::string Value;
    std::vector<std::string> Strings;            // Multi only
    bool KeepOnUninstall = false;                // uninstall = "keep"
    TRegistryView View = TRegistryView::Native;  // Native: the package's flavour
    TChoiceCondition When;

    bool operator==(const TRegistrySpec&) const = default;
};

// A file type the package's program opens ([[associations]]): the
// extension with its leading dot, the ProgID the install owns, the command
// File (relative to the target) with Arguments, Icon "FILE,INDEX" relative
// to the target (empty: none).
struct TAssociationSpec {
    std::string Extension;
    std::string ProgId;
    std::string Description;
    std::string File;
    std::string Arguments;
    std::string Icon;
    TChoiceCondition When;

    bool operator==(const TAssociationSpec&) const = default;
};

// A URL protocol ([[protocols]]): scheme without ':', as for associations.
struct TProtocolSpec {
    std::string Scheme;
    std::string Description;
    std::string File;
    std::string Arguments;
    std::string Icon;
    TChoiceCondition When;

    bool operator==(const TProtocolSpec&) const = default;
};

// A registry value whose presence means a prerequisite is there already:
// Key as "HKLM\..." or "HKCU\..." (HKA as for registry items), Name empty
// for the key itself being there.
struct TRegistryProbe {
    TRegistryRoot Root = TRegistryRoot::LocalMachine;
    std::string Key;
    std::string Name;
    TRegistryView View = TRegistryView::Native;  // Native: the package's flavour

    bool operator==(const TRegistryProbe&) const = default;
};

// A program run before the files are installed ([[prerequisites]]): File
// names an entry of archive 2 that is packed but not installed.
struct TPrerequisiteSpec {
    std::string Description;
    std::string File;  // the entry of archive 2, as the archive holds it
    std::string Arguments;
    std::vector<uint32_t> SuccessCodes;  // empty: {0}
    std::optional<TRegistryProbe> SkipIf;
    TChoiceCondition When;

    bool operator==(const TPrerequisiteSpec&) const = default;
};

// When a publisher's action runs.
enum class TActionTime { AfterInstall, BeforeUninstall };

// A program of the payload the installer runs ([[actions]]): File
// relative to the target.
struct TActionSpec {
    std::string File;
    std::string Arguments;
    TActionTime Time = TActionTime::AfterInstall;
    std::vector<uint32_t> SuccessCodes;  // empty: {0}
    bool Hidden = true;
    TChoiceCondition When;

    bool operator==(const TActionSpec&) const = default;
};

// How an environment variable is changed: its value set, or Value added as
// an entry at the end or the start of a ';' list (as the PATH entry is).
enum class TEnvironmentMode { Set, Append, Prepend };

// An environment variable other than PATH's entry ([[environment]]), in
// the hive of the install's scope.
struct TEnvironmentSpec {
    std::string Name;
    std::string Value;  // placeholders as for registry values
    TEnvironmentMode Mode = TEnvironmentMode::Set;
    TChoiceCondition When;

    bool operator==(const TEnvironmentSpec&) const = default;
};

struct TManifest {
    std::string Name;    // shown to the user
    std::string Target;  // the target directory text, empty for the installer's default
    TPrivileges Privileges = TPrivileges::User;
    std::string UserTarget;  // choose: the target of a current-user install; empty for the installer's default
    TInstallScope DefaultScope = TInstallScope::CurrentUser;  // choose: the scope nothing else decides
    std::string DisplayVersion;                               // empty when not given
    std::string Publisher;                                    // empty when not given
    // What the system's list of programs links to and shows; empty when not given.
    std::string HomePage;     // http(s) URL
    std::string SupportUrl;   // http(s) URL
    std::string LicenseName;  // the licence's short name ("MIT"), for listings
    std::string WingetId;     // the identifier in winget's repository ("Example.Hello")
    std::string Description;  // one line about the program, for listings
    std::string Id;           // the identity across versions; empty: the Name (IdOf)
    std::string License;      // archive 1's entry with the licence text; empty: none
    // The licence by language: Text names archive 1's entry with the text
    // in Language. None for a single licence; else License is the fallback
    // among them (PickText).
    std::vector<TLocalText> Licenses;
    std::vector<TShortcutSpec> Shortcuts;         // in the Start menu, under a folder named after the package
    std::vector<TShortcutSpec> DesktopShortcuts;  // on the desktop
    std::string PathEntry;                        // AddToPath: relative to the target; empty: none
    TChoiceCondition PathWhen;                    // what the PATH entry needs chosen
    std::string Run;                              // relative to the target; empty: none
    std::vector<TComponentSpec> Components;       // none: every file is installed
    std::vector<TTaskSpec> Tasks;
    std::optional<TChoice> Chosen;  // the install's record: what it chose; nothing in a package
    std::string SideImage;          // archive 1's entry with the side image; empty: none
    std::string HeaderImage;        // archive 1's entry with the header image; empty: none
    bool Welcome = false;           // a welcome page comes first
    // What the install does besides files, in the order given.
    std::vector<TRegistrySpec> Registry;
    std::vector<TAssociationSpec> Associations;
    std::vector<TProtocolSpec> Protocols;
    std::vector<TPrerequisiteSpec> Prerequisites;
    std::vector<TActionSpec> Actions;
    std::vector<TEnvironmentSpec> Environment;
    // The Windows versions the package supports, "MAJOR.MINOR" or
    // "MAJOR.MINOR.BUILD"; empty: no bound.
    std::string MinWindows;
    std::string MaxWindows;
};

// True when name may name a component or a task: 1 to kOptionNameMaxSize
// letters a-z and A-Z, digits, '_' and '-' (so that a comma list holds it).
bool IsOptionName(const std::string& name);

// The condition value begins with, "<task:NAME component:NAME>" (either
// or both), taken off value; none when it does not begin with '<' (which no
// file name holds). Raises EInvalidManifest (what names the value) for one
// that does not read.
TChoiceCondition TakeCondition(std::string& value, const char* what);

// when as the text a shortcut or AddToPath begins with,
// "<task:NAME component:NAME>"; empty for no condition.
std::string ConditionText(const TChoiceCondition& when);

// True when code may name a language: a primary code of 2 to 8 letters
// a-z or A-Z, then any number of subtags ("-" or "_" and 1 to 8 letters or
// digits: "pt-BR", "zh_Hant"), kLanguageCodeMaxSize at most; it holds no
// '|', so manifest lines split behind it.
bool IsLanguageCode(const std::string& code);

// True when a and b are the same language code: letters a-z folded, '_'
// taken as '-' ("pt_br" is "pt-BR").
bool SameLanguage(const std::string& a, const std::string& b);

// The text to show of texts to a user of language (a code as
// IsLanguageCode takes; empty: no language): the one in that language
// (letters a-z folded), else one whose primary code is the same ("de" for
// "de-AT", "de-CH" for "de"), else the English one, else the one without a
// language, else the first; empty when there is none. Components, tasks and
// the licence pick their texts with it, as the installer picks its own.
std::string PickText(const std::vector<TLocalText>& texts, const std::string& language = "");

// The component or task of manifest named name (letters a-z folded);
// nullptr when there is none.
const TComponentSpec* FindComponent(const TManifest& manifest, const std::string& name);
const TTaskSpec* FindTask(const TManifest& manifest, const std::string& name);

// What an install of manifest chooses by default: the required and default
// components, the default tasks.
TChoice DefaultChoice(const TManifest& manifest);

// What the install chose: its Chosen, or the defaults when it has none.
TChoice ChoiceOf(const TManifest& manifest);

// True when the install of manifest makes an item that needs when: its
// task and its component (when named) are in ChoiceOf(manifest).
bool IsChosen(const TManifest& manifest, const TChoiceCondition& when);

// Raises EInvalidManifest unless the components and tasks have names
// IsOptionName takes, each once (letters a-z folded), no entry is owned by
// two components, and every condition (of shortcuts, the PATH entry and the
// items besides files) names a component or task there is.
void CheckChoices(const TManifest& manifest);

// "NAME=FILE" or "NAME=FILE|ARGUMENTS" as a shortcut. Raises
// EInvalidManifest when NAME or FILE is empty, or NAME is not a file name
// (a path separator, or a character no Windows file name may hold), or
// FILE is not a relative path inside the target.
TShortcutSpec ParseShortcut(const std::string& text);

// The text ParseShortcut reads.
std::string ShortcutText(const TShortcutSpec& shortcut);

// Raises EInvalidManifest unless path (what names a file or directory of
// the package: Run, AddToPath, a shortcut's FILE) is relative and stays
// inside the target: not empty, no root or drive, no ".." part. what names
// the field in the message.
void CheckPackagePath(const std::string& path, const char* what);

// name as entries of archive 2 are compared: letters A-Z folded to a-z, '/' made '\\'; two names
// of one entry give the same key.
std::string EntryKeyOf(std::string name);

// The checks of the items besides files, shared by the manifest's reader
// and zki's package file. Each raises EInvalidManifest whose message begins
// with what (the field as the caller's reader names it) and says what is
// wrong with the value.

// A registry key below its root: not empty, no leading, trailing or doubled
// backslash, not beginning with a root's name (HKLM, HKEY_CURRENT_USER...).
void CheckRegistryKey(const std::string& key, const char* what);

// A file type's extension: '.' and 1 to kExtensionMaxSize characters, no
// further '.', no space and none a file name may not hold (".hello").
void CheckExtension(const std::string& extension, const char* what);

// A ProgID: 1 to kProgIdMaxSize letters, digits, '.', '_' and '-', not
// beginning with a digit or '.' ("Hello.Document").
void CheckProgId(const std::string& progId, const char* what);

// A URL scheme as RFC 3986 has it: a letter, then letters, digits, '+', '-'
// and '.' ("hello", "web+hello"), kSchemeMaxSize at most.
void CheckScheme(const std::string& scheme, const char* what);

// An icon "FILE,INDEX" or FILE: FILE relative to the target
// (CheckPackagePath), INDEX a decimal number, negative for a resource id.
void CheckIcon(const std::string& icon, const char* what);

// The FILE of an icon "FILE,INDEX" or FILE.
std::string IconFile(const std::string& icon);

// An environment variable's name: not empty, no '=' and no NUL; not PATH,
// whose entry is AddToPath's.
void CheckEnvironmentName(const std::string& name, const char* what);

// Placeholders in a value or arguments: "{{" and {app}, {sys}, {pf} and
// {tmp}; any other "{NAME}" or a '{' without its '}' is refused.
void CheckPlaceholders(const std::string& text, const char* what);

// A link the system's list of programs shows (HomePage, SupportUrl): an
// http:// or https:// URL with something after the scheme, no space and no
// control character, kListingUrlMaxSize at most.
void CheckListingUrl(const std::string& url, const char* what);

// A text the listings show (LicenseName, Description): no control
// character.
void CheckListingText(const std::string& text, const char* what);

// An identifier as winget's repository takes it: kWingetIdMinParts to
// kWingetIdMaxParts parts separated by '.', each 1 to kWingetIdPartMaxSize
// characters with no whitespace and none of \ / : * ? " < > |, the whole at
// most kWingetIdMaxSize characters ("Example.Hello").
void CheckWingetId(const std::string& id, const char* what);

// "MAJOR.MINOR" or "MAJOR.MINOR.BUILD", decimal numbers ("10.0",
// "6.1.7601"); a bound without a build has build 0.
TWindowsVersion ParseWindowsVersion(const std::string& text, const char* what);

// Orders two Windows versions: < 0, 0 or > 0 as a is older, the same or newer.
int CompareWindowsVersions(const TWindowsVersion& a, const TWindowsVersion& b);

// True when no Windows version lies within the bounds min and max (texts
// ParseWindowsVersion reads, what naming each): min is newer than max. A
// bound without a build stands for every build of its version, so "10.0.22000"
// to "10.0" holds Windows 11.
bool WindowsBoundsCross(const std::string& min, const std::string& max, const char* minWhat, const char* maxWhat);

// A comma list of exit codes, decimal 0 to 4294967295, spaces around them
// allowed; empty text: none.
std::vector<uint32_t> ParseSuccessCodes(const std::string& text, const char* what);

// The text ParseSuccessCodes reads.
std::string SuccessCodesText(const std::vector<uint32_t>& codes);

// A dword's or qword's value: decimal or 0x hexadecimal, within the type's
// width.
uint64_t ParseRegistryNumber(const std::string& text, TRegistryType type, const char* what);

// A binary value: hex pairs, a space or a comma allowed between them
// ("01 ff 2A"); empty text: no bytes.
std::vector<uint8_t> ParseRegistryBinary(const std::string& text, const char* what);

// A registry item's value (Value, or Strings for multi) as its type takes
// it: a number of the type's width, hex pairs, strings with the
// placeholders the installer knows; a multi value's strings not empty.
void CheckRegistryValue(const TRegistrySpec& item, const char* what);

// The names of the items' fields as the manifest writes them, each read
// back (letters a-z folded) by its Parse function, which raises
// EInvalidManifest (what names the field) for any other text.
const char* RegistryRootText(TRegistryRoot root);        // "HKCU", "HKLM", "HKA"
const char* RegistryTypeText(TRegistryType type);        // "string", "expand", "dword", "qword", "multi", "binary"
const char* RegistryViewText(TRegistryView view);        // "native", "32", "64"
const char* EnvironmentModeText(TEnvironmentMode mode);  // "set", "append", "prepend"
const char* ActionTimeText(TActionTime time);            // "after-install", "before-uninstall"
TRegistryRoot ParseRegistryRoot(const std::string& text, const char* what);
TRegistryType ParseRegistryType(const std::string& text, const char* what);
TRegistryView ParseRegistryView(const std::string& text, const char* what);
TEnvironmentMode ParseEnvironmentMode(const std::string& text, const char* what);
TActionTime ParseActionTime(const std::string& text, const char* what);

// A key with its root, "HKLM\SOFTWARE\..." (HKCU, HKLM, HKA, or
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE written out), as a probe's Root
// and Key; Name and View left as they are.
TRegistryProbe ParseRootedKey(const std::string& text, const char* what);

// The text ParseRootedKey reads.
std::string RootedKeyText(const TRegistryProbe& probe);

// Each item whole, as FormatManifest and ParseManifest check it: its
// fields as the functions above take them, its paths relative to the
// target, its value readable for its type. what names the item.
void CheckRegistryItem(const TRegistrySpec& item, const std::string& what);
void CheckAssociation(const TAssociationSpec& item, const std::string& what);
void CheckProtocol(const TProtocolSpec& item, const std::string& what);
void CheckPrerequisite(const TPrerequisiteSpec& item, const std::string& what);
void CheckAction(const TActionSpec& item, const std::string& what);
void CheckEnvironment(const TEnvironmentSpec& item, const std::string& what);

// The package's identity: its Id, or its Name when it has none.
inline const std::string& IdOf(const TManifest& manifest) { return manifest.Id.empty() ? manifest.Name : manifest.Id; }

// The registry key below the system's Uninstall root a package registers
// under (what package managers call its product code): its identity, with
// backslashes (which would make subkeys) turned into '_'.
std::string UninstallKeyName(const std::string& packageId);

// The privileges a target needs: admin when it lies under %ProgramFiles%,
// %ProgramFiles(x86)%, %SystemRoot% or %windir% (or is empty, which means the
// installer's default under %ProgramFiles%), or under a drive's
// "Program Files" or "Windows" folder; user otherwise.
TPrivileges DefaultPrivileges(const std::string& target);

// "user", "admin" or "choose".
const char* PrivilegesText(TPrivileges privileges);

// Reads "user", "admin" or "choose" (letters a-z folded). Raises
// EInvalidManifest.
TPrivileges ParsePrivileges(const std::string& text);

// "user" or "all".
const char* ScopeText(TInstallScope scope);

// Reads "user" or "all" (letters a-z folded). Raises EInvalidManifest.
TInstallScope ParseScope(const std::string& text);

// The manifest's text, lines ending in CR LF. Raises EInvalidManifest when
// a value holds a line break or a NUL.
std::string FormatManifest(const TManifest& manifest);

// Reads a manifest text (CR LF or LF). Raises EInvalidManifest for a
// missing or unknown version, a line that is not a key and value, an
// unknown section, and an item's section with an unknown or a missing key
// or a value its check refuses (the message names the section, its line
// and the key).
TManifest ParseManifest(const std::string& text);

}  // namespace zki
