// Work on numbered items by several threads, with the outcomes taken in
// order: the one pipeline behind expanding archives (ParallelExpand.h) and
// writing them (zki's create and package).
//
// The calling thread hands items out in order, workers do each item's work,
// and the calling thread takes the outcomes back in the same order, so
// whatever it reports or writes reads the same for every job count. At most
// Window items are handed out and not yet taken back, which bounds the work
// done past a stop and what is held for items that finished early. One
// worker is the serial case: every part runs on the calling thread, item
// after item, with nothing started.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace zki {

// What is done for each item, in three parts.
struct TOrderedWork {
    // Optional. On the calling thread, in order, before item index is
    // handed out. false: hand out no more items.
    std::function<bool(size_t index)> Begin;
    // On worker number worker (0 to workers - 1; with one worker, on the
    // calling thread): the item's work. What it raises is the item's failure.
    std::function<void(size_t index, size_t worker)> Do;
    // On the calling thread, in order, for every item handed out, after its
    // Do: failure is empty when Do returned. false: hand out no more items
    // (those already handed out still come to Finish). What it raises
    // stops the work: items not yet taken by a worker are dropped, those in
    // a worker's hands complete without coming to Finish, and the exception
    // goes on once the workers have ended.
    std::function<bool(size_t index, std::exception_ptr failure)> Finish;
    // Optional: true when item index and the next one go to one worker, one
    // after the other (the files of one solid block). Such runs are handed
    // out whole.
    std::function<bool(size_t index)> JoinsNext;
    // The most items handed out and not yet finished; 0: twice the workers.
    size_t Window = 0;
};

// Runs work for items 0 to count - 1 on up to workers threads of the
// system's (platform/Threads.h); with one worker, or when the system starts
// no thread, on the calling thread one by one (as worker 0). Returns when
// every item handed out has been finished and the workers have ended.
void RunOrderedWork(size_t workers, size_t count, const TOrderedWork& work);

}  // namespace zki
