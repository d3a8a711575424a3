#include "AgreeingRun.h"

namespace gogo {

bool AgreeingRun::add(int64_t frame, bool same, bool silent)
{
    if (!same) {
        agreeing_ = 0;
        return false;
    }
    // Silent frames agree whatever the encoders' state: they prove nothing, and start no run, but
    // break none either.
    if (silent)
        return agreeing_ >= length_;
    if (agreeing_ == 0)
        start_ = frame;
    return ++agreeing_ >= length_;
}

} // namespace gogo
