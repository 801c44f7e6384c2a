/*
 * Allocates and releases the LH5 codec's buffer set. Lh5AllocBuffers picks the set by direction:
 * the window, child arrays and length tables always, then either the compressor's match-finder and
 * block-writer arrays or the expander's symbol table, each zero-filled by AllocateZeroed, and it
 * resets the bit state. Lh5FreeBuffers resets the pointers of both sets, whichever direction was
 * allocated.
 */
#include "instcompress/lh5/Lh5Buffers.h"

#include "instcompress/ZeroedBuffer.h"

namespace zki {

void TLh5Buffers::Lh5AllocBuffers(bool forCompression, int blockBufferBytes)
{
    AllocateZeroed(Window, kLh5WindowBytes);
    AllocateZeroed(LeftChild, kLh5ChildEntries);
    AllocateZeroed(RightChild, kLh5ChildEntries);
    AllocateZeroed(SmallTable, kLh5SmallTableEntries);
    AllocateZeroed(SymbolLengths, kLh5SymbolLengthEntries);
    if (forCompression) {
        AllocateZeroed(Depth, kLh5NodeEntries);
        AllocateZeroed(ChildCount, kLh5NodeEntries);
        AllocateZeroed(Position, kLh5NodeEntries);
        AllocateZeroed(Parent, kLh5LinkEntries);
        AllocateZeroed(PreviousLink, kLh5LinkEntries);
        AllocateZeroed(NextLink, kLh5NextLinkEntries);
        AllocateZeroed(BlockBuffer, blockBufferBytes);
        AllocateZeroed(SymbolFrequency, kLh5SymbolFrequencyEntries);
        AllocateZeroed(SymbolCodes, kLh5SymbolCodeEntries);
        AllocateZeroed(SmallCodes, kLh5SmallCodeEntries);
        // The writer counts free bits in PendingByte, so an empty byte has 8 free; the reader
        // counts bits left, so it starts at 0.
        PendingBitCount = 8;
    } else {
        AllocateZeroed(SymbolTable, kLh5SymbolTableEntries);
        PendingBitCount = 0;
    }
    PendingByte = 0;
    BitBuffer = 0;
    BlockCounter = 0;
}

void TLh5Buffers::Lh5FreeBuffers()
{
    // The other direction's pointers are null here, and resetting a null unique_ptr does nothing.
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
