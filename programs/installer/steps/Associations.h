// File types and URL protocols as registry values (TRegistryStep), under
// Software\Classes of the install's hive: the user's for an install for
// the current user, the machine's for one for all users. Being registry
// steps, they are put back on a rollback and removed by the install's
// record like any value the package writes.
//
// A file type ".ext" with ProgID P:
//   .ext\OpenWithProgids  P = ""         the program is offered in "Open with"
//   .ext  (default)       = P            only when the type has no default
//                                        yet or has P: another program's type
//                                        is never taken over; on uninstall it
//                                        goes only while it still names P
//   P  (default)          = description
//   P\DefaultIcon         = PATH,INDEX   (when an icon is given)
//   P\shell\open\command  = "PATH" ARGUMENTS
// A protocol "scheme":
//   scheme  (default) = description, "URL Protocol" = "",
//   scheme\DefaultIcon and scheme\shell\open\command as for a file type.
// The command's arguments keep their %1 (and any %VAR%): the shell fills
// them when it starts the program.
#pragma once

#include <vector>

#include "package/Manifest.h"
#include "platform/InstallerCalls.h"
#include "programs/installer/Placeholders.h"
#include "programs/installer/steps/RegistryStep.h"

namespace zki {

constexpr const char* kClassesKey = "Software\\Classes";

// The values of the file type spec for an install of privileges into
// placeholders.App, in the order written. Reads the type's default value
// through calls to decide whether to set it. Raises EInvalidManifest for a
// file or icon outside the target, EPlaceholderError.
std::vector<TRegistryWrite> AssociationWrites(TInstallerCalls& calls, const TAssociationSpec& spec,
                                              TPrivileges privileges, const TPlaceholders& placeholders);

// The values of the protocol spec, as for a file type.
std::vector<TRegistryWrite> ProtocolWrites(const TProtocolSpec& spec, TPrivileges privileges,
                                           const TPlaceholders& placeholders);

}  // namespace zki
