#!/usr/bin/env python3
"""Checks a winget multi-file manifest (a folder with the version, installer
and default-locale files) against the rules of winget's published JSON
schema (version 1.10.0) that matter for a package: the required fields of
each manifest type, the patterns and lengths of the identifier, version,
URLs, hash and switches, the enumerations, the expected return codes (not
zero, no code twice), and that the three files agree on identifier and
version. Prints one line per problem and exits 1 when there is any; exits 0
printing what it checked otherwise.

Usage: winget_check.py FOLDER
"""
import os
import re
import sys

import yaml

MANIFEST_VERSION = "1.10.0"
ID_PATTERN = re.compile(r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$')
VERSION_PATTERN = re.compile(r'^[^\\/:\*\?"<>\|\x01-\x1f]+$')
URL_PATTERN = re.compile(r'^[Hh][Tt][Tt][Pp][Ss]?://.+$')
SHA256_PATTERN = re.compile(r'^[A-Fa-f0-9]{64}$')
LOCALE_PATTERN = re.compile(r'^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$')

ARCHITECTURES = {"x86", "x64", "arm", "arm64", "neutral"}
SCOPES = {"user", "machine"}
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable", "font"}
UPGRADE_BEHAVIORS = {"install", "uninstallPrevious", "deny"}
ELEVATION = {"elevationRequired", "elevationProhibited", "elevatesSelf"}
INSTALL_MODES = {"interactive", "silent", "silentWithProgress"}
RETURN_RESPONSES = {
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency", "diskFull",
    "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport", "rebootRequiredToFinish",
    "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser", "alreadyInstalled", "downgrade",
    "blockedByPolicy", "systemNotSupported", "custom",
}
SWITCHES = {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log", "Upgrade", "Custom", "Repair"}

REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
                      "ShortDescription", "ManifestType", "ManifestVersion"],
}
# Lengths the schema bounds (inclusive).
LENGTHS = {"PackageVersion": (1, 128), "PackageIdentifier": (1, 128), "Publisher": (2, 256),
           "PackageName": (2, 256), "License": (3, 512), "ShortDescription": (3, 256), "ProductCode": (1, 255)}
URL_FIELDS = {"PackageUrl", "PublisherUrl", "PublisherSupportUrl", "LicenseUrl", "PrivacyUrl", "CopyrightUrl",
              "ReleaseNotesUrl", "InstallerUrl"}

problems = []


def problem(where, text):
    problems.append(f"{where}: {text}")


def check_string(where, field, value):
    if not isinstance(value, str):
        problem(where, f"{field} is not a string: {value!r}")
        return False
    low, high = LENGTHS.get(field, (0, 2048 if field in URL_FIELDS else 1 << 30))
    if not low <= len(value) <= high:
        problem(where, f"{field} has {len(value)} characters, not {low} to {high}")
    if field == "PackageIdentifier" and not ID_PATTERN.match(value):
        problem(where, f"PackageIdentifier {value!r} does not match the identifier pattern")
    if field == "PackageVersion" and not VERSION_PATTERN.match(value):
        problem(where, f"PackageVersion {value!r} does not match the version pattern")
    if field in URL_FIELDS and not URL_PATTERN.match(value):
        problem(where, f"{field} {value!r} is not an http(s) URL")
    return True


def check_enum(where, field, value, allowed):
    if value not in allowed:
        problem(where, f"{field} {value!r} is not one of {sorted(allowed)}")


def check_fields(where, data):
    """The rules for fields that may stand at the root or in an installer entry."""
    for field, value in data.items():
        if field in LENGTHS or field in URL_FIELDS:
            check_string(where, field, value)
    if "InstallerSha256" in data and not SHA256_PATTERN.match(str(data["InstallerSha256"])):
        problem(where, f"InstallerSha256 {data['InstallerSha256']!r} is not 64 hex digits")
    for field, allowed in (("Architecture", ARCHITECTURES), ("Scope", SCOPES), ("InstallerType", INSTALLER_TYPES),
                           ("UpgradeBehavior", UPGRADE_BEHAVIORS), ("ElevationRequirement", ELEVATION)):
        if field in data:
            check_enum(where, field, data[field], allowed)
    for mode in data.get("InstallModes", []):
        check_enum(where, "InstallModes", mode, INSTALL_MODES)
    switches = data.get("InstallerSwitches", {})
    for name, value in switches.items():
        if name not in SWITCHES:
            problem(where, f"InstallerSwitches has an unknown switch {name}")
        elif not isinstance(value, str) or not 1 <= len(value) <= 512:
            problem(where, f"InstallerSwitches.{name} {value!r} is not a text of 1 to 512 characters")
    codes = data.get("ExpectedReturnCodes", [])
    seen = set()
    for entry in codes:
        code = entry.get("InstallerReturnCode")
        if not isinstance(code, int) or code == 0 or not -2147483648 <= code <= 4294967295:
            problem(where, f"ExpectedReturnCodes: {code!r} is not a non-zero 32-bit code")
        if code in seen:
            problem(where, f"ExpectedReturnCodes: {code} is listed twice")
        seen.add(code)
        check_enum(where, "ReturnResponse", entry.get("ReturnResponse"), RETURN_RESPONSES)
    for entry in data.get("AppsAndFeaturesEntries", []):
        for field in ("DisplayName", "Publisher", "DisplayVersion", "ProductCode"):
            if field in entry and not isinstance(entry[field], str):
                problem(where, f"AppsAndFeaturesEntries.{field} is not a string: {entry[field]!r}")


def load(path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if "\t" in text.split("\n", 1)[0]:
        problem(path, "a tab in the first line")
    return yaml.safe_load(text)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    folder = sys.argv[1]
    files = sorted(name for name in os.listdir(folder) if name.endswith(".yaml"))
    by_type = {}
    for name in files:
        path = os.path.join(folder, name)
        data = load(path)
        if not isinstance(data, dict):
            problem(name, "not a YAML mapping")
            continue
        kind = data.get("ManifestType")
        if kind not in REQUIRED:
            problem(name, f"ManifestType {kind!r} is not version, installer or defaultLocale")
            continue
        if kind in by_type:
            problem(name, f"a second {kind} file (the first is {by_type[kind][0]})")
        by_type[kind] = (name, data)
        for field in REQUIRED[kind]:
            if field not in data:
                problem(name, f"the required field {field} is missing")
        if data.get("ManifestVersion") != MANIFEST_VERSION:
            problem(name, f"ManifestVersion {data.get('ManifestVersion')!r} is not {MANIFEST_VERSION!r}")
        for field in ("PackageIdentifier", "PackageVersion"):
            if field in data:
                check_string(name, field, data[field])
        check_fields(name, data)
        if kind == "defaultLocale" and not LOCALE_PATTERN.match(str(data.get("PackageLocale", ""))):
            problem(name, f"PackageLocale {data.get('PackageLocale')!r} is not a locale")
        if kind == "installer":
            installers = data.get("Installers") or []
            if not 1 <= len(installers) <= 1024:
                problem(name, "Installers must hold 1 to 1024 entries")
            if "InstallerType" not in data and any("InstallerType" not in i for i in installers):
                problem(name, "an installer entry has no InstallerType (and the root gives none)")
            keys = set()
            for index, entry in enumerate(installers):
                where = f"{name}: Installers[{index}]"
                for field in ("Architecture", "InstallerUrl", "InstallerSha256"):
                    if field not in entry:
                        problem(where, f"the required field {field} is missing")
                check_fields(where, entry)
                key = (entry.get("Architecture"), entry.get("Scope"), entry.get("InstallerLocale"))
                if key in keys:
                    problem(where, f"a second entry for architecture, scope and locale {key}")
                keys.add(key)
    for kind in REQUIRED:
        if kind not in by_type:
            problem(folder, f"no {kind} file")
    if len(by_type) == 3:
        identities = {(d.get("PackageIdentifier"), d.get("PackageVersion")) for _, d in by_type.values()}
        if len(identities) != 1:
            problem(folder, f"the files disagree on identifier and version: {sorted(map(str, identities))}")
        identifier = by_type["version"][1].get("PackageIdentifier")
        for name, _ in by_type.values():
            if not name.startswith(f"{identifier}."):
                problem(name, f"the file is not named after the identifier {identifier}")
        if by_type["version"][1].get("DefaultLocale") != by_type["defaultLocale"][1].get("PackageLocale"):
            problem(folder, "DefaultLocale is not the default-locale file's PackageLocale")
    for line in problems:
        print(line)
    if problems:
        return 1
    print(f"winget manifest in {folder}: {len(files)} files pass the schema's rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
