#include "instcompress/lh5/Lh5Buffers.h"

namespace zki {

namespace {

template <typename T>
void Allocate(std::unique_ptr<T[]>& buffer, int entries)
{
    buffer.reset(new T[static_cast<size_t>(entries)]());
}

} // namespace

void TLh5Buffers::Lh5AllocBuffers(bool forCompression, int blockBufferBytes)
{
    Allocate(window, kLh5WindowBytes);
    Allocate(leftChild, kLh5ChildEntries);
    Allocate(rightChild, kLh5ChildEntries);
    Allocate(smallTable, kLh5SmallTableEntries);
    Allocate(symbolLengths, kLh5SymbolLengthEntries);
    if (forCompression) {
        Allocate(depth, kLh5NodeEntries);
        Allocate(childCount, kLh5NodeEntries);
        Allocate(position, kLh5NodeEntries);
        Allocate(parent, kLh5LinkEntries);
        Allocate(previousLink, kLh5LinkEntries);
        Allocate(nextLink, kLh5NextLinkEntries);
        Allocate(blockBuffer, blockBufferBytes);
        Allocate(symbolFrequency, kLh5SymbolFrequencyEntries);
        Allocate(symbolCodes, kLh5SymbolCodeEntries);
        Allocate(smallCodes, kLh5SmallCodeEntries);
        pendingBitCount = 8;
    } else {
        Allocate(symbolTable, kLh5SymbolTableEntries);
        pendingBitCount = 0;
    }
    pendingByte = 0;
    bitBuffer = 0;
    blockCounter = 0;
}

void TLh5Buffers::Lh5FreeBuffers()
{
    window.reset();
    leftChild.reset();
    rightChild.reset();
    smallTable.reset();
    symbolLengths.reset();
    symbolTable.reset();
    depth.reset();
    childCount.reset();
    position.reset();
    parent.reset();
    previousLink.reset();
    nextLink.reset();
    blockBuffer.reset();
    symbolFrequency.reset();
    symbolCodes.reset();
    smallCodes.reset();
}

} // namespace zki
