// The translated tables of the installer's texts, one per language and one
// file each (InstallerStrings<Language>.cpp), so that a translator works in
// one file and a new language is one more file and one more line in
// FindInstallerStrings. Only InstallerStrings.cpp and the tests look here;
// everyone else asks FindInstallerStrings or InstallerStringsFor.
//
// Each table is UTF-8 text with the English table's %N values and line
// breaks; the tests hold every table to that.
#pragma once

#include "programs/installer/InstallerStrings.h"

namespace zki {

// German ("de").
extern const TInstallerStrings kInstallerStringsDe;
// French ("fr").
extern const TInstallerStrings kInstallerStringsFr;
// Spanish ("es").
extern const TInstallerStrings kInstallerStringsEs;
// Japanese ("ja").
extern const TInstallerStrings kInstallerStringsJa;
// Simplified Chinese ("zh").
extern const TInstallerStrings kInstallerStringsZh;

}  // namespace zki
