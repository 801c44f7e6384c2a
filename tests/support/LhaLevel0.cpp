/*
 * Builds one-member LHA archives around a caller's compressed stream and reads back the first
 * member of level 0, 1 or 2 archives, with whole-file and scratch-directory helpers for tests.
 * MakeLhaLevel0 writes the level-0 header field by field and takes the CRC of the expanded bytes
 * from LhaCrc16. ReadFirstLhaMember parses through the bounds-checked little-endian readers Get16
 * and Get32, so a truncated header throws instead of reading past the end.
 */
#include "support/LhaLevel0.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zki {

// Reflected CRC: each byte is XORed into the low end and shifted out least significant bit first,
// with 0xA001 XORed in whenever a 1 falls off; empty input gives 0.
uint16_t LhaCrc16(const std::vector<uint8_t>& data)
{
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at)
{
    if (at + 4 > in.size()) throw std::runtime_error("LHA header cut short");
    return static_cast<uint32_t>(in[at]) | (static_cast<uint32_t>(in[at + 1]) << 8) |
           (static_cast<uint32_t>(in[at + 2]) << 16) | (static_cast<uint32_t>(in[at + 3]) << 24);
}

uint16_t Get16(const std::vector<uint8_t>& in, size_t at)
{
    if (at + 2 > in.size()) throw std::runtime_error("LHA header cut short");
    return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

}  // namespace

std::vector<uint8_t> MakeLhaLevel0(const std::string& method, const std::string& name,
                                   const std::vector<uint8_t>& stream, const std::vector<uint8_t>& original)
{
    // The method ID fills exactly five header bytes, and the name length has a one-byte field.
    if (method.size() != 5 || name.size() > 200) throw std::invalid_argument("bad LHA member");
    std::vector<uint8_t> h;
    h.push_back(0);  // header size, set below
    h.push_back(0);  // header checksum, set below
    h.insert(h.end(), method.begin(), method.end());
    Put32(h, static_cast<uint32_t>(stream.size()));
    Put32(h, static_cast<uint32_t>(original.size()));
    Put32(h, 0x5A210000u);  // 2025-01-01 00:00:00 in DOS form
    h.push_back(0x20);      // attribute: archive
    h.push_back(0);         // level 0
    h.push_back(static_cast<uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    const uint16_t crc = LhaCrc16(original);
    h.push_back(static_cast<uint8_t>(crc));
    h.push_back(static_cast<uint8_t>(crc >> 8));
    // The size byte counts everything after the size and checksum bytes: a 5-byte method and a
    // 1-byte name make 25 header bytes, so it holds 23.
    h[0] = static_cast<uint8_t>(h.size() - 2);
    uint8_t sum = 0;
    // The sum is taken modulo 256 over the same counted bytes, so it has to run after the CRC is
    // appended and before the stream is.
    for (size_t i = 2; i < h.size(); ++i) sum = static_cast<uint8_t>(sum + h[i]);
    h[1] = sum;
    h.insert(h.end(), stream.begin(), stream.end());
    h.push_back(0);  // end of archive
    return h;
}

TLhaMember ReadFirstLhaMember(const std::vector<uint8_t>& a)
{
    if (a.size() < 22) throw std::runtime_error("LHA archive too short");
    TLhaMember m;
    // Fixed offsets: method 2 to 6, packed size 7, original size 11, level 20.
    m.method.assign(a.begin() + 2, a.begin() + 7);
    const uint32_t packed = Get32(a, 7);
    m.originalSize = Get32(a, 11);
    const uint8_t level = a[20];
    size_t dataStart = 0;
    if (level == 0 || level == 1) {
        const size_t headerSize = a[0];
        const size_t nameLength = a[21];
        if (22 + nameLength > a.size()) throw std::runtime_error("LHA name cut short");
        m.name.assign(a.begin() + 22, a.begin() + 22 + static_cast<long>(nameLength));
        dataStart = 2 + headerSize;
        uint32_t packedLeft = packed;
        if (level == 1) {  // extended headers follow the base header and count in the packed size
            // In level 1 the last two bytes of the base header, and of each extended header, give
            // the next extended header's size, and 0 ends the chain. Each size is taken off the
            // packed size, which counts them. For example, data at 27 with 5 stored at 25 moves
            // the start to 32 and reads the next size at 30.
            size_t next = Get16(a, dataStart - 2);
            while (next != 0) {
                if (dataStart + next > a.size() || next > packedLeft) throw std::runtime_error("LHA extended header");
                packedLeft -= static_cast<uint32_t>(next);
                dataStart += next;
                next = Get16(a, dataStart - 2);
            }
        }
        if (dataStart + packedLeft > a.size()) throw std::runtime_error("LHA data cut short");
        m.stream.assign(a.begin() + static_cast<long>(dataStart),
                        a.begin() + static_cast<long>(dataStart + packedLeft));
    } else if (level == 2) {
        // The 16-bit level-2 size counts the whole header, so data starts right at it; the name is
        // not read and stays empty.
        const size_t headerSize = Get16(a, 0);
        dataStart = headerSize;
        if (dataStart + packed > a.size()) throw std::runtime_error("LHA data cut short");
        m.stream.assign(a.begin() + static_cast<long>(dataStart), a.begin() + static_cast<long>(dataStart + packed));
    } else {
        throw std::runtime_error("unknown LHA header level");
    }
    return m;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string MakeScratchDirectory(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern then holds the
    // made path; TMPDIR is used only when it is set and non-empty.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch directory");
    return pattern;
}

}  // namespace zki
