/*
 * Draws a 30-cell bar, the percentage and a label on one terminal line, redrawing over it with a
 * carriage return only when the whole percentage changes; Finish blanks the line and resets the
 * last percentage, so a later Update draws it afresh.
 */
#include "programs/zki/Progress.h"

#include <algorithm>

namespace zki {

namespace {
constexpr int kBarWidth = 30;
constexpr size_t kLabelWidth = 40;
}  // namespace

TProgressBar::TProgressBar(std::ostream& out, bool enabled, std::string label)
        : out_(out), enabled_(enabled), label_(std::move(label))
{
    // A long label keeps its last 37 characters behind "...", 40 in all.
    if (label_.size() > kLabelWidth) label_ = "..." + label_.substr(label_.size() - (kLabelWidth - 3));
}

TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::Update(int64_t done, int64_t total)
{
    if (!enabled_) return;
    // A total of zero or less counts as done; 1 of 3 gives 33%, which fills 9 of the 30 cells.
    const int percent = total <= 0 ? 100 : static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
    std::lock_guard<std::mutex> hold(lock_);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    out_ << '\r' << '[' << std::string(static_cast<size_t>(filled), '#')
         << std::string(static_cast<size_t>(kBarWidth - filled), ' ') << "] " << percent << "% " << label_
         << std::flush;
}

void TProgressBar::Finish()
{
    if (!enabled_) return;
    std::lock_guard<std::mutex> hold(lock_);
    if (lastPercent_ < 0) return;
    // The extra 8 covers the brackets, the space, up to three digits and "% ", so the widest line
    // drawn is wiped.
    out_ << '\r' << std::string(kBarWidth + 8 + label_.size(), ' ') << '\r' << std::flush;
    lastPercent_ = -1;
}

}  // namespace zki
