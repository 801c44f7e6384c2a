// zki winget and zki choco: read the package, make the files, write them
// whole, and say what was written. The URL is checked before the package
// is read, as a usage error (exit code 2); a package that lacks what the
// listing needs is a data error (exit code 1) naming all it lacks.
#include <filesystem>

#include "package/SetupCommandLine.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "programs/zki/CommandSupport.h"
#include "programs/zki/StoreManifests.h"

namespace zki {

namespace {

int RunStore(const TStoreCommand& command, TZkiContext& context, const char* what,
             std::vector<TStoreFile> (*filesOf)(const TStorePackage&))
{
    return Guarded(context, command.File, [&] {
        if (!StartsWithFolded(command.Url, "https://"))
            throw EUsageError("--url \"" + command.Url + "\": the download URL must be an https:// URL");
        const TStorePackage package = ReadStorePackage(command.File, command.Url);
        const std::vector<TStoreFile> files = filesOf(package);
        WriteStoreFiles(command.Output, files);
        context.Out << what << " for " << package.Manifest.Name << ' ' << package.Manifest.DisplayVersion << " ("
                    << package.Architecture << ", " << PrivilegesText(package.Manifest.Privileges) << "), SHA-256 "
                    << package.Sha256 << ":\n";
        for (const TStoreFile& file : files)
            context.Out << "  "
                        << TextFromPath((PathFromText(command.Output) / PathFromText(file.Path)).lexically_normal())
                        << '\n';
        return kExitSuccess;
    });
}

}  // namespace

int RunWinget(const TStoreCommand& command, TZkiContext& context)
{
    return RunStore(command, context, "winget manifest", WingetFiles);
}

int RunChoco(const TStoreCommand& command, TZkiContext& context)
{
    return RunStore(command, context, "Chocolatey package", ChocoFiles);
}

}  // namespace zki
