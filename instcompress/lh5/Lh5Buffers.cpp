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
    Allocate(Window, kLh5WindowBytes);
    Allocate(LeftChild, kLh5ChildEntries);
    Allocate(RightChild, kLh5ChildEntries);
    Allocate(SmallTable, kLh5SmallTableEntries);
    Allocate(SymbolLengths, kLh5SymbolLengthEntries);
    if (forCompression) {
        Allocate(Depth, kLh5NodeEntries);
        Allocate(ChildCount, kLh5NodeEntries);
        Allocate(Position, kLh5NodeEntries);
        Allocate(Parent, kLh5LinkEntries);
        Allocate(PreviousLink, kLh5LinkEntries);
        Allocate(NextLink, kLh5NextLinkEntries);
        Allocate(BlockBuffer, blockBufferBytes);
        Allocate(SymbolFrequency, kLh5SymbolFrequencyEntries);
        Allocate(SymbolCodes, kLh5SymbolCodeEntries);
        Allocate(SmallCodes, kLh5SmallCodeEntries);
        PendingBitCount = 8;
    } else {
        Allocate(SymbolTable, kLh5SymbolTableEntries);
        PendingBitCount = 0;
    }
    PendingByte = 0;
    BitBuffer = 0;
    BlockCounter = 0;
}

void TLh5Buffers::Lh5FreeBuffers()
{
    Window.reset();
    LeftChild.reset();
    RightChild.reset();
    SmallTable.reset();
    SymbolLengths.reset();
    SymbolTable.reset();
    Depth.reset();
    ChildCount.reset();
    Position.reset();
    Parent.reset();
    PreviousLink.reset();
    NextLink.reset();
    BlockBuffer.reset();
    SymbolFrequency.reset();
    SymbolCodes.reset();
    SmallCodes.reset();
}

} // namespace zki
