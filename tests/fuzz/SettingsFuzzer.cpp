// Feeds arbitrary attribute contents to the settings decoder. Input: a selector byte per
// attribute, then its bytes, attributes separated by 0xFF 0xFE.
#include "Check.h"
#include "core/Settings.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string fallback = "/opt/tarnwick/gogo";
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find("\xFF\xFE", start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string bytes(input.substr(start, end - start));
        const int status = bytes.empty() ? 0 : (uint8_t(bytes[0]) % 3 == 0 ? 0 : 61 /* ENODATA */);

        const std::string location = DecodeLocation(status, bytes, fallback);
        // A location is a string of at most 1023 bytes without a NUL, or the default.
        Check(location == fallback ||
              (location.size() < kGogoLocationBytes && location.find('\0') == std::string::npos));
        // What the program stores, it reads back unchanged.
        Check(DecodeLocation(0, location + '\0', fallback) == location);

        const bool flag = DecodeBool(status, bytes, true);
        Check(DecodeBool(0, std::string(1, flag ? '\1' : '\0'), !flag) == flag);
        if (status != 0 || bytes.size() != 1)
            Check(flag); // anything but one stored byte gives the default

        start = end + 2;
    }
    return 0;
}
