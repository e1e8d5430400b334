// libFuzzer entry over the picture decoders: any bytes, read by their first bytes as PNG, JPEG or
// BMP, must give a picture or nothing, never a crash, a hang or an allocation beyond the limits.
#include <cstddef>
#include <cstdint>

#include "platform/dui/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto picture = dui::decodePicture(data, size);
    if (picture) {
        // Touch every pixel so a wrong size shows up under the address sanitizer.
        uint32_t sum = 0;
        for (uint32_t p : picture->pixels) sum += p;
        (void)sum;
        if (static_cast<size_t>(picture->width) * picture->height != picture->pixels.size()) __builtin_trap();
    }
    // The three decoders are also fed directly, whatever the first bytes say.
    (void)dui::decodePng(data, size);
    (void)dui::decodeJpeg(data, size);
    (void)dui::decodeBmp(data, size);
    return 0;
}
