// When two encoders' frames show that the later-started one has become the earlier one: a run of
// frames written the same by both, long enough that it is no coincidence.
#pragma once

#include <cstdint>

namespace gogo {

class AgreeingRun {
public:
    explicit AgreeingRun(int length) : length_(length) {}

    // The next frame compared: whether both wrote it the same, and whether it has any main data. True
    // once the run is long enough; start() is then its first frame.
    bool add(int64_t frame, bool same, bool silent);
    // Drops the run, as a differing frame does.
    void reset() { agreeing_ = 0; }
    bool active() const { return agreeing_ > 0; }
    int64_t start() const { return start_; }

private:
    int length_;
    int agreeing_ = 0;
    int64_t start_ = 0;
};

} // namespace gogo
