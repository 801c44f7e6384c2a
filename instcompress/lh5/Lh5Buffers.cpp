#include "instcompress/lh5/Lh5Buffers.h"

namespace {

template <typename T>
void Allocate(std::unique_ptr<T[]>& buffer, int entries)
{
    buffer.reset(new T[static_cast<size_t>(entries)]());
}

} // namespace

void TLh5Buffers::Lh5AllocBuffers(bool forCompression)
{
    Allocate(window, kLh5WindowBytes);
    Allocate(leftChild, kLh5ChildEntries);
    Allocate(rightChild, kLh5ChildEntries);
    Allocate(smallTable, kLh5SmallTableEntries);
    Allocate(symbolLengths, kLh5SymbolLengthEntries);
    if (forCompression) {
        Allocate(depth, 8449);
        Allocate(childCount, 8449);
        Allocate(position, 8449);
        Allocate(parent, 16385);
        Allocate(previousLink, 16385);
        Allocate(nextLink, 28913);
        Allocate(blockBuffer, 16385);
        Allocate(symbolFrequency, 1020);
        Allocate(symbolCodes, 511);
        Allocate(smallCodes, 129);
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
