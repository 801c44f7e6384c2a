/*
 * Reads files out of solid LZMA blocks for the component's method 3. Each entry's record and its
 * block's start record are parsed and checked against the archive's size. The block's stream is
 * then decoded from its start up to the file's bytes, and the file's bytes are written out with
 * their checksum. One TSolidDecoder per attached component keeps the block it decoded last, how
 * far it got and its buffered input, so a later file of the same block continues the decode
 * instead of starting over. Every inconsistency raises ESolidBlockError.
 */
#include "instcompress/lzma/SolidLzma.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "instcompress/ArchiveFormat.h"
#include "instcompress/lzma/LzmaHeap.h"
#include "platform/ByteOrder.h"

extern "C" {
#include "LzmaDec.h"
}

namespace zki {

namespace {

constexpr int32_t kReadBufferSize = 1 << 16;
constexpr int64_t kDecodeStep = 1 << 20;   // the most bytes one decoder call makes
constexpr int kLzmaMaxLcLpPb = 9 * 5 * 5;  // the properties byte: (pb * 5 + lp) * 9 + lc

// The block start record at position of archive (whose size is archiveSize).
TSolidBlockStart ReadBlockStart(TStream& archive, int64_t position, int64_t archiveSize)
{
    uint8_t record[kSolidStartSize];
    // The record and its stream are checked separately: a start at 10 in an archive of 20 bytes
    // already fails because 10 + 18 > 20.
    if (position < 0 || position + kSolidStartSize > archiveSize)
        throw ESolidBlockError("a solid block's start lies outside the archive");
    archive.SetPosition(position);
    archive.ReadBuffer(record, kSolidStartSize);
    if (record[0] != kSolidBlockStart) throw ESolidBlockError("no solid block starts where a file says its block does");
    TSolidBlockStart start;
    start.Record = position;
    start.Offset = GetLE32(record + 14);
    std::copy(record + 1, record + 1 + kLzmaPropsSize, start.Props);
    start.ExpandedSize = GetLE32(record + 6);
    start.StreamSize = GetLE32(record + 10);
    // With lc < 9, lp < 5 and pb < 5, the largest valid byte is (4 * 5 + 4) * 9 + 8 = 224.
    if (start.Props[0] >= kLzmaMaxLcLpPb) throw ESolidBlockError("a solid block's LZMA properties do not read");
    const uint32_t dictionary = GetLE32(start.Props + 1);
    if (dictionary > kSolidMaxDictionary) {
        throw ESolidBlockError("a solid block asks for a dictionary of " + std::to_string(dictionary) +
                               " bytes, more than " + std::to_string(kSolidMaxDictionary));
    }
    // The sum is taken in 64 bits, so a StreamSize near 4 GiB cannot wrap it.
    if (position + kSolidStartSize + int64_t {start.StreamSize} > archiveSize)
        throw ESolidBlockError("a solid block's stream runs past the archive's end");
    return start;
}

// The decoder of one component: the block it decodes and how far.
class TSolidDecoder {
public:
    // Construct and Free pair up, so the decoder's memory from each Begin is released with the
    // object.
    TSolidDecoder() { LzmaDec_Construct(&decoder_); }
    ~TSolidDecoder() { LzmaDec_Free(&decoder_, LzmaHeap()); }
    TSolidDecoder(const TSolidDecoder&) = delete;
    TSolidDecoder& operator=(const TSolidDecoder&) = delete;

    void Expand(TStream& dest, TStream& source, int32_t sourceSize, int32_t destSize, int32_t& checksum);

private:
    // Starts decoding block from its beginning.
    void Begin(const TSolidBlockStart& block);
    // Decodes the next count bytes of the block and writes them to dest
    // (nullptr: they are skipped); returns the sum of the bytes written.
    uint32_t Decode(TStream& archive, int64_t count, TStream* dest);

    CLzmaDec decoder_;
    bool started_ = false;
    TSolidBlockStart block_;
    int64_t consumed_ = 0;  // stream bytes handed to the decoder
    int64_t produced_ = 0;  // block bytes decoded
    std::vector<uint8_t> input_ = std::vector<uint8_t>(kReadBufferSize);
    // The unread input is input_[inputAt_, inputEnd_); Decode refills it only when it is empty.
    size_t inputAt_ = 0, inputEnd_ = 0;
};

void TSolidDecoder::Begin(const TSolidBlockStart& block)
{
    // Each Begin resets the decoder, its counters and the buffered input, so the block is decoded
    // again from its first byte.
    if (LzmaDec_Allocate(&decoder_, block.Props, kLzmaPropsSize, LzmaHeap()) != SZ_OK)
        throw ESolidBlockError(
            "a solid block's LZMA properties do not read (or its dictionary does not fit in memory)");
    LzmaDec_Init(&decoder_);
    // The dictionary position starts at 0, which keeps from and limit in Decode within dicBufSize.
    decoder_.dicPos = 0;
    started_ = true;
    block_ = block;
    consumed_ = produced_ = 0;
    inputAt_ = inputEnd_ = 0;
}

uint32_t TSolidDecoder::Decode(TStream& archive, int64_t count, TStream* dest)
{
    uint32_t sum = 0;
    while (count > 0) {
        // Each refill sets the position first, because Expand and other reads move the archive
        // stream's position between calls.
        if (inputAt_ == inputEnd_ && consumed_ < block_.StreamSize) {
            const int32_t chunk =
                static_cast<int32_t>(std::min<int64_t>(kReadBufferSize, block_.StreamSize - consumed_));
            archive.SetPosition(block_.Record + kSolidStartSize + consumed_);
            archive.ReadBuffer(input_.data(), chunk);
            consumed_ += chunk;
            inputAt_ = 0;
            inputEnd_ = static_cast<size_t>(chunk);
        }
        // Decoded in place in the decoder's dictionary, which the bytes are
        // handed from; it starts over at its beginning once full.
        if (decoder_.dicPos == decoder_.dicBufSize) decoder_.dicPos = 0;
        const SizeT from = decoder_.dicPos;
        // limit never passes count, kDecodeStep or the end of the dictionary, so one call yields
        // at most 1 MiB and never wraps within the dictionary.
        const SizeT limit =
            from + static_cast<SizeT>(std::min<int64_t>({count, kDecodeStep, int64_t(decoder_.dicBufSize - from)}));
        SizeT inLength = inputEnd_ - inputAt_;
        ELzmaStatus status;
        const SRes result =
            LzmaDec_DecodeToDic(&decoder_, limit, input_.data() + inputAt_, &inLength, LZMA_FINISH_ANY, &status);
        if (result != SZ_OK) throw ESolidBlockError("damaged LZMA data in a solid block");
        const uint8_t* const target = decoder_.dic + from;
        const SizeT outLength = decoder_.dicPos - from;
        inputAt_ += inLength;
        // No output when no input is left to hand over (or the end mark was read) means the stream
        // ran out before count bytes.
        if (outLength == 0 && (inLength == 0 || status == LZMA_STATUS_FINISHED_WITH_MARK) &&
            (inputAt_ == inputEnd_ && consumed_ == block_.StreamSize)) {
            throw ESolidBlockError("a solid block's LZMA stream ends before its " +
                                   std::to_string(block_.ExpandedSize) + " bytes");
        }
        // The end mark with unread input still buffered is an early end as well.
        if (outLength == 0 && inLength == 0 && status == LZMA_STATUS_FINISHED_WITH_MARK)
            throw ESolidBlockError("a solid block's LZMA stream ends early");
        // Skipped bytes still advance produced_ but add nothing to the sum.
        if (dest != nullptr) {
            sum = ChecksumOf(target, outLength, sum);
            dest->WriteBuffer(target, static_cast<int32_t>(outLength));
        }
        produced_ += static_cast<int64_t>(outLength);
        // The loop ends at exactly 0, since limit never lets outLength exceed count.
        count -= static_cast<int64_t>(outLength);
    }
    return sum;
}

void TSolidDecoder::Expand(TStream& dest, TStream& source, int32_t sourceSize, int32_t destSize, int32_t& checksum)
{
    const int64_t start = source.Position();
    const TSolidRecord record = ReadSolidRecord(source, sourceSize);
    const TSolidBlockStart& block = record.Block;
    // Checked before any decoding: a file at offset 1000 with 500 bytes needs an ExpandedSize of
    // at least 1500.
    if (destSize < 0 || record.Offset + destSize > int64_t {block.ExpandedSize}) {
        throw ESolidBlockError("the file's " + std::to_string(destSize) + " bytes at " + std::to_string(record.Offset) +
                               " lie past its solid block's end (" + std::to_string(block.ExpandedSize) + " bytes)");
    }
    // Restarts only on first use, for another block, or for a file before what was decoded: with
    // produced_ at 3000, a file at 5000 skips 2000 bytes, and one at 1000 restarts.
    if (!started_ || block_.Record != block.Record || produced_ > record.Offset) Begin(block);
    Decode(source, record.Offset - produced_, nullptr);
    checksum = static_cast<int32_t>(Decode(source, destSize, &dest));
    // Leaves source just past the entry's data, wherever the decoding read.
    source.SetPosition(start + sourceSize);
}

}  // namespace

// The dictionary size is the four little-endian bytes after the lc/lp/pb byte.
uint32_t TSolidBlockStart::Dictionary() const { return GetLE32(Props + 1); }

TSolidRecord ReadSolidRecord(TStream& source, int32_t sourceSize)
{
    const int64_t start = source.Position();
    const int64_t archiveSize = source.Size();
    uint8_t kind = 0;
    if (sourceSize < 1) throw ESolidBlockError("a solid block file without its record");
    source.ReadBuffer(&kind, 1);
    TSolidRecord record;
    // The block start record is the entry's own data, so it begins at start, and the entry's size
    // must be the record plus its stream.
    if (kind == kSolidBlockStart) {
        record.Block = ReadBlockStart(source, start, archiveSize);
        record.Offset = record.Block.Offset;
        if (int64_t {sourceSize} != kSolidStartSize + int64_t {record.Block.StreamSize})
            throw ESolidBlockError("a solid block's stream size differs from its entry's stored size");
    } else if (kind == kSolidMember && sourceSize == kSolidMemberSize) {
        uint8_t member[kSolidMemberSize - 1];
        source.ReadBuffer(member, kSolidMemberSize - 1);
        const int64_t ahead = GetLE32(member);
        record.Offset = GetLE32(member + 4);
        // ahead counts from the member record's own start, so a value below 9 would point back
        // into that record.
        if (ahead < kSolidMemberSize) throw ESolidBlockError("a solid block file that points at no block after it");
        record.Block = ReadBlockStart(source, start + ahead, archiveSize);
    } else {
        throw ESolidBlockError("a solid block file's record does not read");
    }
    return record;
}

void AttachSolidLzma(TZKInstCompress& component)
{
    component.SetOnRecognize([](const std::string& id, bool& recognized) { recognized = id == kSolidLzmaId; });
    // The expand callback holds a shared pointer, so every copy of it uses this one decoder state.
    auto decoder = std::make_shared<TSolidDecoder>();
    component.SetOnExpand([decoder](TStream& dest, TStream& source, int32_t sourceSize, int32_t destSize,
                                    const std::string& id, int32_t& checksum) {
        if (id != kSolidLzmaId)
            throw ESolidBlockError("method 3 entries of archives \"" + id + "\" cannot be expanded");
        decoder->Expand(dest, source, sourceSize, destSize, checksum);
    });
}

TZKInstCompress SolidLzmaReader(int32_t key)
{
    TZKInstCompress component;
    AttachSolidLzma(component);
    component.SetKey(key);
    return component;
}

}  // namespace zki
