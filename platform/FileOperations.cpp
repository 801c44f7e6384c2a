/*
 * Binds the TFileOperations interface to the real file system: each override forwards to the
 * matching FileSystem.h call or to an at-restart call, and SystemFileOperations hands out one
 * shared instance.
 */
#include "platform/FileOperations.h"

#include "platform/Stream.h"

namespace zki {

namespace {

class TSystemFileOperations final : public TFileOperations {
public:
    TPathKind Kind(const std::string& path) override { return PathKindOf(path); }
    void Rename(const std::string& from, const std::string& to) override { RenameReplacing(from, to); }
    bool Remove(const std::string& path, std::string* reason) override { return RemovePath(path, reason); }

    void CreateFile(const std::string& path, const std::string& text) override
    {
        // The exclusive creation mode keeps the interface's rule that path must not exist yet.
        TFileStream out(path, TFileMode::CreateExclusive);
        out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    }

    std::string ReadFile(const std::string& path) override
    {
        TFileStream in(path, TFileMode::OpenReadShared);
        // The buffer is sized from the stream's length before reading, so one ReadBuffer call
        // fills it.
        std::string text(static_cast<size_t>(in.Size()), '\0');
        // An empty file skips the read entirely, so ReadBuffer is never asked for zero bytes.
        if (!text.empty()) in.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
        return text;
    }

    bool RemoveAtRestart(const std::string& path) override { return RemovePathAtRestart(path); }
    bool ReplaceAtRestart(const std::string& from, const std::string& to) override
    {
        return RenamePathAtRestart(from, to);
    }
};

}  // namespace

TFileOperations& SystemFileOperations()
{
    static TSystemFileOperations operations;  // no state: shared by every caller
    return operations;
}

}  // namespace zki
