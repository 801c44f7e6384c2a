// The package file: every option of zki package, written down once in a
// TOML file (zki.toml) beside the files it packages, so that a package is
// built again with `zki package` alone.
//
// The file is one table of keys named after the long options (the files to
// install under "files"); ReadPackageConfig fills a TPackageCommand from it
// and says which keys it held. ZkiCli.cpp reads the file first and the
// command line over it, so any option given there wins. Paths in the file
// (output, icon, license, launcher, installer, directory) are taken
// relative to the file's own directory, so the file works from any current
// directory; "files" are relative to "directory", or to the file's
// directory when it has no "directory". The components, tasks and the
// items besides files ([[registry]], [[associations]], [[protocols]],
// [[prerequisites]], [[actions]], [[environment]]) have no option: arrays of
// tables, read into the fields that the manifest carries, their payload
// paths and placeholders checked as the installer's manifest reader checks
// them. Everything the file gets wrong is reported as "FILE:LINE: what" and
// is a usage error.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "programs/zki/ZkiCommands.h"

namespace zki {

// The file zki package reads from the current directory when neither
// --config nor --no-config is given.
constexpr char kPackageConfigName[] = "zki.toml";

// The most jobs -j and "jobs" take.
constexpr int kMaxJobs = 256;

// A package file that does not read: bad TOML, an unknown key, a value of
// the wrong type or out of range. The message starts with "FILE:LINE: ".
class EPackageConfigError : public EUsageError {
public:
    using EUsageError::EUsageError;
};

// The keys a package file held, as written there ("output", "files", ...).
using TPackageConfigKeys = std::set<std::string>;

// Reads the package file `file` (UTF-8 path text) into command: each key
// sets its field, paths made relative to the current directory and
// lexically normal ("a/b/../c" as "a/c"); fields of
// keys the file does not hold are left as they are. "files" without
// "directory" sets Directory to the file's directory. Returns the keys the
// file held. Raises EPackageConfigError (an unknown key with the known one
// it most likely meant), and the stream's errors (EFOpenError, EReadError)
// when the file cannot be read.
TPackageConfigKeys ReadPackageConfig(const std::string& file, TPackageCommand& command);

// The package file zki package reads: configOption when --config gave one;
// else kPackageConfigName when that file is in the current directory and
// --no-config was not given; else "" (no file).
std::string PackageConfigFile(const std::string& configOption, bool noConfig);

// The name of names a mistyped text most likely meant: the nearest by edit
// distance (a swap of two neighbours counts as one edit), when it is near
// enough to be a slip (at most a third of the text's length changed, and
// never more than 3 edits); nothing otherwise. The first of equally near
// names wins.
std::optional<std::string> ClosestName(const std::string& text, const std::vector<std::string>& names);

}  // namespace zki
