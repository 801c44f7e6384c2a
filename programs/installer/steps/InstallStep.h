// The shape every item the install makes besides files shares (a registry
// value, a file type, a protocol, an environment variable): a step that
// does itself and, on a rollback, undoes itself, and the runner that does a
// list of steps in order.
//
// A step notes what it changes when it does it (the value and keys that
// were there before), so that its undo puts the system back as it was,
// byte for byte. Removal on uninstall, or when an upgrade no longer names
// the item, goes by the install's record instead (SystemRecord.h): the
// uninstaller has the record, not the steps.
#pragma once

#include <memory>
#include <vector>

namespace zki {

class TInstallStep {
public:
    virtual ~TInstallStep() = default;
    // Makes the item. Raises on a failure, having changed nothing (what it
    // changed before the failure it puts back itself).
    virtual void Do() = 0;
    // Puts back what Do changed. Called only after Do succeeded; raises
    // nothing the runner does not swallow (a rollback goes on).
    virtual void Undo() = 0;
};

// Does steps in order; on a failure (or when undone as a whole) undoes
// the done ones in reverse. Not copied: it owns the steps.
class TStepRunner {
public:
    TStepRunner() = default;
    TStepRunner(const TStepRunner&) = delete;
    TStepRunner& operator=(const TStepRunner&) = delete;

    // Does each step in order. When one raises, the steps done before it
    // are undone (latest first) and the failure goes on.
    void Run(std::vector<std::unique_ptr<TInstallStep>>& steps)
    {
        for (std::unique_ptr<TInstallStep>& step : steps) {
            try {
                step->Do();
            } catch (...) {
                Undo();
                throw;
            }
            done_.push_back(step.get());
        }
    }

    // Undoes every step done, latest first; a failing undo does not stop
    // the others.
    void Undo() noexcept
    {
        for (auto step = done_.rbegin(); step != done_.rend(); ++step) {
            try {
                (*step)->Undo();
            } catch (...) {
                // The rest are undone regardless: the more that is as before, the better.
            }
        }
        done_.clear();
    }

    // How many steps were done (and not undone).
    size_t Done() const { return done_.size(); }

private:
    std::vector<TInstallStep*> done_;
};

}  // namespace zki
