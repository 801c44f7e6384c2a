// A progress bar on one terminal line, for long work. It draws only when
// enabled (stderr is a terminal and -q was not given), only when the shown
// percentage changes, and clears its line when done. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace zki {

class TProgressBar {
public:
    TProgressBar(std::ostream& out, bool enabled, std::string label);
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    bool Enabled() const { return enabled_; }
    void Update(int64_t done, int64_t total);
    // Clears the line; later updates draw it again.
    void Finish();

private:
    std::ostream& out_;
    bool enabled_;
    std::string label_;
    std::mutex lock_;
    int lastPercent_ = -1;
};

}  // namespace zki
