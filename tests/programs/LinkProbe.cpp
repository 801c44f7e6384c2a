// What the platform's file system calls make of the names given, for the
// Wine test of links (tests/e2e/links_wine.sh): the Windows back end run on
// the links Wine can show.
//
//   LinkProbe PATH...          one line per PATH: "PATH: KIND directory=0|1
//                              size=N resolved=RESOLVED" (PathKindOf,
//                              IsDirectoryPath, FileSizeOf, ResolvedPath)
//   LinkProbe --remove PATH    RemovePath: "removed", or "kept: REASON"
//                              (exit 1)
//
// Names are taken as the command line gives them (ASCII names only).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/FileSystem.h"

namespace {

const char* KindName(zki::TPathKind kind)
{
    switch (kind) {
    case zki::TPathKind::Missing: return "missing";
    case zki::TPathKind::File: return "file";
    case zki::TPathKind::Directory: return "directory";
    case zki::TPathKind::SymbolicLink: return "link";
    case zki::TPathKind::Other: return "other";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--remove") == 0) {
        std::string reason;
        if (zki::RemovePath(argv[2], &reason)) {
            std::puts("removed");
            return 0;
        }
        std::printf("kept: %s\n", reason.c_str());
        return 1;
    }
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs("usage: LinkProbe PATH... | LinkProbe --remove PATH\n", stderr);
        return 2;
    }
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string path = argv[i];
            std::printf("%s: %s directory=%d size=%lld resolved=%s\n", path.c_str(), KindName(zki::PathKindOf(path)),
                        zki::IsDirectoryPath(path) ? 1 : 0, static_cast<long long>(zki::FileSizeOf(path)),
                        zki::ResolvedPath(path).c_str());
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "LinkProbe: %s\n", error.what());
        return 1;
    }
    return 0;
}
