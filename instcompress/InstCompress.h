// TZKInstCompress: the archive component. It holds the settings and event
// handlers for archive work, reads archive and entry headers, and expands
// entries by name from an archive file into a stream, verifying each entry's
// checksum and key.
//
// A component is cheap to create; the codec state of every expansion lives
// in that run's own record (CodecEngine.h), so components on different
// threads never share state. One component must not be used by two threads
// at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/Errors.h"
#include "platform/Component.h"
#include "platform/Stream.h"

namespace zki {

// What a file-name check is asked about.
enum class TCProcessMode { cpmCompress, cpmExpand };

// Event types: method pointers without a sender argument.
using TCompressEvent = std::function<void(TStream& dest, TStream& source, std::string& CompressID, int32_t& Outputsize,
                                          int32_t& checksum)>;
using TExpandEvent = std::function<void(TStream& dest, TStream& source, int32_t Sourcesize, int32_t Destsize,
                                        const std::string& CompressID, int32_t& checksum)>;
using TRecognizeEvent = std::function<void(const std::string& CompressID, bool& recognized)>;
// Progress of codec work, called after every refill of the input buffer
// with the share of the source read so far (0..100) in PercentageDone.
// Writing -1 into PercentageDone cancels the run: the input ends at once, as
// if the source were exhausted, and the engine raises nothing itself (an
// expansion cancelled this way then fails its checksum test; a compression
// ends its stream early). The handler runs inside the byte source, in the
// middle of a codec's work, and must not start another run.
using TShowProgressEvent = std::function<void(int32_t& PercentageDone)>;
using TFilenameCheckEvent = std::function<void(std::string& filepath, TCProcessMode mode)>;

// One entry to expand: where its bytes go, the archive stream positioned at
// its data, its header, and the archive header's method ID.
struct TEntryRequest {
    TStream& Dest;                  // written from its position on
    TStream& Archive;               // positioned at the entry's data
    const TEntryHeader& Header;     // CompressedSize, ExpandedSize, Checksum, Method, KeyFlag
    const std::string& CompressID;  // handed to OnExpand for method 3
};

// What the expansion of one entry gave: the sum its Checksum is compared
// with, and the count of bytes written to Dest.
struct TEntryResult {
    uint32_t Sum = 0;
    int64_t Written = 0;
};

// Called by WalkArchive for each entry, with the archive stream positioned at
// the entry's data and the archive header's method ID. The walk itself moves
// on to the next entry afterwards, whatever the visitor read.
using TEntryVisitor = std::function<void(const TEntryHeader& header, const std::string& name, TStream& archive,
                                         const std::string& compressID)>;

class TZKInstCompress : public TComponent {
public:
    // --- header operations ---------------------------------------------

    // A default header: magic, the first 3 characters of compressID (padded
    // with NULs when shorter), totalSize, archiveType, Reserved 0, and
    // KeyFlag 2 exactly when Key is above 0.
    TArchiveHeader MakeArchiveHeader(const std::string& compressID, int32_t totalSize, uint8_t archiveType) const;
    // The method number of an ID, or 3 when OnRecognize accepts it; else
    // raises EUnrecognizedCompressionMethod.
    uint8_t RecognizeMethod(const std::string& compressID) const;
    // Reads and checks the archive header; a stream with fewer than 21 bytes
    // left counts as an empty archive and is not read.
    void ReadArchiveHeader(TStream& archive, TArchiveHeader& header, std::string& compressID) const;
    // True when the 25 header bytes and the whole name were read.
    bool ReadEntryHeader(TStream& archive, TEntryHeader& header, std::string& name) const;

    // --- extraction ----------------------------------------------------

    // Expands every entry named entryName (folding a to z only) from the
    // archive file into dest, appending at dest's position.
    void ExtractFile(const std::string& archiveFileName, TStream& dest, const std::string& entryName);
    // Reads the archive header at the stream's position and calls visit for
    // each entry until TotalSize is reached or the stream ends. Returns the
    // archive header. Raises EInvalidHeader for an entry whose
    // CompressedSize is negative.
    TArchiveHeader WalkArchive(TStream& archive, const TEntryVisitor& visit);
    // Expands one entry into entry.Dest: copies method 0, hands method 3 to
    // OnExpand, runs the codec engine for methods 1, 2 and 4, and checks the
    // key and the checksum (not for method 0, whose checksum is not used).
    // Raises EInvalidKey, EBadChecksum, ELZHBadDecodeTable and what the
    // streams and the engine raise. Methods 0, 1, 2 and 4 read at most
    // CompressedSize bytes of the archive stream.
    // REQUIRES: entry.Archive is positioned at the entry's data.
    void ExpandEntry(const TEntryRequest& entry);
    // ExpandEntry, and also what ExpandEntry leaves to its callers, for
    // programs that expand entries on their own account: refuses methods 3
    // and 5 to 255 before reading anything (EEntryNotExpandable), holds a
    // method 0 entry to its Checksum (EBadChecksum), and requires exactly
    // ExpandedSize bytes (EEntryNotExpandable). The engine's output budget is
    // ExpandedSize plus the most a final match can add, so that a run-length
    // stream cannot run on far past its entry's size.
    // REQUIRES: entry.Archive is positioned at the entry's data.
    void ExpandAndVerifyEntry(const TEntryRequest& entry);

    // --- properties ------------------------------------------------------

    const TExpandEvent& OnExpand() const { return onExpand_; }
    void SetOnExpand(TExpandEvent handler) { onExpand_ = std::move(handler); }
    const TRecognizeEvent& OnRecognize() const { return onRecognize_; }
    void SetOnRecognize(TRecognizeEvent handler) { onRecognize_ = std::move(handler); }
    const TShowProgressEvent& OnShowProgress() const { return onShowProgress_; }
    void SetOnShowProgress(TShowProgressEvent handler) { onShowProgress_ = std::move(handler); }
    int32_t Key() const { return key_; }
    void SetKey(int32_t key) { key_ = key; }

    // Part of the component's interface that nothing in it reads: they are
    // kept, stored and given back, so that callers written against the
    // interface build and behave as they expect. The file-level work they
    // would steer (directories, file errors, free space, names) is the
    // callers' own (package/ArchiveOperations.h, package/SafeExtract.h).
    const TCompressEvent& OnCompress() const { return onCompress_; }
    void SetOnCompress(TCompressEvent handler) { onCompress_ = std::move(handler); }
    const TFilenameCheckEvent& OnCheckFile() const { return onCheckFile_; }
    void SetOnCheckFile(TFilenameCheckEvent handler) { onCheckFile_ = std::move(handler); }
    const std::string& TargetPath() const { return targetPath_; }
    // Stores the path with a trailing backslash unless it is empty.
    void SetTargetPath(const std::string& path);
    bool MakeDirectories() const { return makeDirectories_; }
    void SetMakeDirectories(bool value) { makeDirectories_ = value; }
    bool ExceptionOnFileError() const { return exceptionOnFileError_; }
    void SetExceptionOnFileError(bool value) { exceptionOnFileError_ = value; }
    bool CheckSpaceBeforeExpand() const { return checkSpaceBeforeExpand_; }
    void SetCheckSpaceBeforeExpand(bool value) { checkSpaceBeforeExpand_ = value; }
    // Milliseconds the most recent ExpandEntry took (measured, read by no one).
    int32_t ElapsedTime() const { return elapsedTime_; }

    // Bytes subtracted from the source size to give compression's budget.
    int32_t CompressMargin() const { return compressMargin_; }
    void SetCompressMargin(int32_t margin) { compressMargin_ = margin; }
    // The LH5 compressor's level, kMinCompressLevel (fastest) to
    // kMaxCompressLevel (smallest); other methods have one level. Setting a
    // level out of range raises EInvalidCompressLevel.
    int32_t CompressLevel() const { return compressLevel_; }
    void SetCompressLevel(int32_t level);

private:
    // ExpandEntry with outputLimit as the engine's output budget. The result's
    // Written is the count for methods 0, 1, 2 and 4; for method 3 it is 0
    // (the handler's count is not known) and its Sum is the handler's.
    TEntryResult ExpandEntryWithin(const TEntryRequest& entry, int32_t outputLimit);

    int32_t elapsedTime_ = 0;
    TCompressEvent onCompress_;
    TExpandEvent onExpand_;
    TRecognizeEvent onRecognize_;
    TFilenameCheckEvent onCheckFile_;
    TShowProgressEvent onShowProgress_;
    std::string targetPath_;
    bool makeDirectories_ = false;
    int32_t key_ = 0;
    bool exceptionOnFileError_ = false;
    bool checkSpaceBeforeExpand_ = false;
    int32_t compressMargin_ = 0;
    int32_t compressLevel_ = kDefaultCompressLevel;
};

}  // namespace zki
