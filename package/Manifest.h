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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace zki {

constexpr const char* kManifestEntryName = "Installer\\manifest.ini";
constexpr const char* kLicenseEntryName = "Installer\\license.txt";
constexpr int kManifestVersion = 4;
// The licence text is read whole into the page; readers refuse more.
constexpr int32_t kLicenseMaxSize = 1024 * 1024;
// A manifest is a few short lines. Readers refuse a manifest entry that
// claims more before expanding it, so that a damaged archive 1 cannot make
// them expand and hold whatever size its header claims.
constexpr int32_t kManifestMaxSize = 64 * 1024;

// A manifest that cannot be written or read; the message says why.
class EInvalidManifest : public Exception {
public:
    explicit EInvalidManifest(const std::string& reason) : Exception("installer manifest: " + reason) {}
};

// Whether the installer must run elevated (admin) or as the user starting it.
enum class TPrivileges { User, Admin };

// A shortcut the installer makes: Name.lnk, to File (relative to the
// target) with Arguments.
struct TShortcutSpec {
    std::string Name;
    std::string File;
    std::string Arguments;

    bool operator==(const TShortcutSpec&) const = default;
};

struct TManifest {
    std::string Name;    // shown to the user
    std::string Target;  // the target directory text, empty for the installer's default
    TPrivileges Privileges = TPrivileges::User;
    std::string DisplayVersion;                   // empty when not given
    std::string Publisher;                        // empty when not given
    std::string Id;                               // the identity across versions; empty: the Name (IdOf)
    std::string License;                          // archive 1's entry with the licence text; empty: none
    std::vector<TShortcutSpec> Shortcuts;         // in the Start menu, under a folder named after the package
    std::vector<TShortcutSpec> DesktopShortcuts;  // on the desktop
    std::string PathEntry;                        // AddToPath: relative to the target; empty: none
    std::string Run;                              // relative to the target; empty: none
    std::string SideImage;                        // archive 1's entry with the side image; empty: none
    std::string HeaderImage;                      // archive 1's entry with the header image; empty: none
    bool Welcome = false;                         // a welcome page comes first
};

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

// The package's identity: its Id, or its Name when it has none.
inline const std::string& IdOf(const TManifest& manifest) { return manifest.Id.empty() ? manifest.Name : manifest.Id; }

// The privileges a target needs: admin when it lies under %ProgramFiles%,
// %ProgramFiles(x86)%, %SystemRoot% or %windir% (or is empty, which means the
// installer's default under %ProgramFiles%), or under a drive's
// "Program Files" or "Windows" folder; user otherwise.
TPrivileges DefaultPrivileges(const std::string& target);

// "user" or "admin".
const char* PrivilegesText(TPrivileges privileges);

// Reads "user" or "admin" (letters a-z folded). Raises EInvalidManifest.
TPrivileges ParsePrivileges(const std::string& text);

// The manifest's text, lines ending in CR LF. Raises EInvalidManifest when
// a value holds a line break or a NUL.
std::string FormatManifest(const TManifest& manifest);

// Reads a manifest text (CR LF or LF). Raises EInvalidManifest for a
// missing or unknown version, a line that is not a key and value, or an
// unknown section.
TManifest ParseManifest(const std::string& text);

}  // namespace zki
