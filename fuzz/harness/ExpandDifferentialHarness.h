// Differential harness of the expanders: each stream is expanded once by
// kExpanders (the expanders that work on spans) and once by
// kReferenceExpanders (the byte-at-a-time forms), with the same settings,
// and everything the two runs do outside the codec must be the same: every
// read of the source stream (size asked, size given), every write to the
// sink stream (its bytes), every progress report, the exception raised (its
// class) or the sum and count returned, and how far the source was read.
//
// FuzzExpandDifferential: an input is a selector byte, a 4-byte count
// (FuzzCount), a 4-byte budget, a cancel byte, a piece byte, a 4-byte Key
// and the stream.
// - Selector bit 0 picks LZH, else LH5.
// - Bit 1 passes the input through the key stream (a Key of 0 stays
//   unkeyed).
// - Bit 2 holds the output to budget % (count + 1024) bytes, so the budget
//   runs out before, at and after the count; without it the budget is the
//   expand default, 0x7FFFFFFF.
// - Bit 3 assigns a progress handler, which cancels at its call number
//   given by the cancel byte (0: never).
// - Bit 4 claims a source size 3000 bytes beyond the stream: the stream
//   ends early.
// - Bit 5 lets the source stream give at most piece + 1 bytes per read, so
//   blocks are short and end at any byte.
#pragma once

#include <string>
#include <vector>

#include "fuzz/harness/FuzzSupport.h"
#include "instcompress/CodecEngine.h"
#include "instcompress/InstCompress.h"
#include "instcompress/reference/ReferenceExpanders.h"

namespace zki {

// A source stream that logs each read and may give fewer bytes than asked.
class TFuzzLoggedSource final : public TStream {
public:
    TFuzzLoggedSource(std::vector<uint8_t> bytes, int32_t piece, std::string& log)
            : inner_(std::move(bytes)), piece_(piece), log_(log)
    {
    }
    int32_t Read(void* buffer, int32_t count) override
    {
        const int32_t n = inner_.Read(buffer, piece_ > 0 && count > piece_ ? piece_ : count);
        log_ += "R" + std::to_string(count) + ":" + std::to_string(n) + " ";
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
    int64_t Position() { return inner_.Position(); }

private:
    TMemoryStream inner_;
    int32_t piece_;
    std::string& log_;
};

// A sink that logs the size of each write and keeps the bytes.
class TFuzzLoggedSink final : public TStream {
public:
    explicit TFuzzLoggedSink(std::string& log) : log_(log) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override
    {
        log_ += "W" + std::to_string(count) + " ";
        return sink_.Write(buffer, count);
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return sink_.Seek(offset, origin); }
    const TFuzzSink& Kept() const { return sink_; }

private:
    std::string& log_;
    TFuzzSink sink_;
};

// What one run did, as seen from outside the codec.
struct TFuzzExpandRecord {
    std::string Log;             // reads, writes and progress reports in order
    std::vector<uint8_t> Bytes;  // what reached the sink stream
    std::string Outcome;         // "" or the class of the exception raised
    uint32_t Sum = 0;
    int32_t Written = 0;
    int64_t SourcePosition = 0;
};

inline TFuzzExpandRecord FuzzExpandRecorded(const TCodecSet& codecs, uint8_t selector, int32_t count, uint32_t budget,
                                            uint8_t cancelAt, uint8_t piece, int32_t key,
                                            const std::vector<uint8_t>& stream)
{
    TFuzzExpandRecord record;
    TZKInstCompress settings;
    settings.SetKey(key);
    int calls = 0;
    if (selector & 8) {
        settings.SetOnShowProgress([&record, &calls, cancelAt](int32_t& percent) {
            record.Log += "P" + std::to_string(percent) + " ";
            if (++calls == cancelAt) percent = -1;
        });
    }
    TFuzzLoggedSource source(stream, (selector & 32) ? piece + 1 : 0, record.Log);
    TFuzzLoggedSink sink(record.Log);
    const auto size = static_cast<int32_t>(stream.size()) + ((selector & 16) ? 3000 : 0);
    const int32_t limit =
        (selector & 4) ? static_cast<int32_t>(budget % (static_cast<uint32_t>(count) + 1024u)) : INT32_MAX;
    try {
        const TCodecResult result = RunCodec({.Codecs = codecs,
                                              .Settings = settings,
                                              .Sink = sink,
                                              .Source = source,
                                              .SourceSize = size,
                                              .ExpandedSize = count,
                                              .Method = (selector & 1) ? kMethodLZH : kMethodLH5,
                                              .KeyedInput = (selector & 2) != 0,
                                              .OutputLimit = limit});
        record.Sum = result.Sum;
        record.Written = result.Written;
    } catch (const Exception& e) {
        record.Outcome = FuzzClassName(e);
    } catch (const TFuzzSinkFull&) {
        record.Outcome = kFuzzCapped;
    }
    record.Bytes = sink.Kept().Bytes();
    record.SourcePosition = source.Position();
    return record;
}

// Returns the outcome both runs share ("" or an exception's class name).
inline std::string FuzzExpandDifferential(const uint8_t* data, size_t size)
{
    TFuzzInput in(data, size);
    const uint8_t selector = in.TakeByte();
    // Counts stay below 64 KiB here: two runs per input, and every effect
    // worth comparing shows within a few blocks.
    const int32_t count = FuzzCount(in.TakeLE32()) & 0xFFFF;
    const uint32_t budget = in.TakeLE32();
    const uint8_t cancelAt = in.TakeByte();
    const uint8_t piece = in.TakeByte();
    const auto key = static_cast<int32_t>(in.TakeLE32());
    const std::vector<uint8_t> stream = in.Rest();

    const TFuzzExpandRecord fast =
        FuzzExpandRecorded(kExpanders, selector, count, budget, cancelAt, piece, key, stream);
    const TFuzzExpandRecord reference =
        FuzzExpandRecorded(kReferenceExpanders, selector, count, budget, cancelAt, piece, key, stream);
    FuzzCheck(fast.Outcome == reference.Outcome,
              "outcome '" + fast.Outcome + "', the reference's '" + reference.Outcome + "'");
    FuzzCheck(fast.Log == reference.Log, "stream transfers\n  " + fast.Log + "\nthe reference's\n  " + reference.Log);
    FuzzCheck(fast.Bytes == reference.Bytes, "other bytes written than the reference's");
    FuzzCheck(fast.Sum == reference.Sum && fast.Written == reference.Written,
              "another sum or count than the reference's");
    FuzzCheck(fast.SourcePosition == reference.SourcePosition, "the source read to another point");
    return fast.Outcome;
}

}  // namespace zki
