// Loaded into a program under test (LD_PRELOAD) to script the numbers it draws: each request of
// exactly four random bytes (one rand_s) takes the next of the numbers in ZIVRA_TEST_RANDOM
// ("12,7,7"), the last one again once the list is used up. Every other request, and every request
// without that variable, goes to the kernel. Test infrastructure only: nothing of the product
// loads it.
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned int> scriptedNumbers() {
    std::vector<unsigned int> numbers;
    const char* text = std::getenv("ZIVRA_TEST_RANDOM");
    if (text == nullptr) return numbers;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        numbers.push_back(
            static_cast<unsigned int>(std::strtoul(rest.substr(0, comma).c_str(), nullptr, 10)));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    return numbers;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t getrandom(void* buffer, size_t length,
                                                                    unsigned int flags) {
    static const std::vector<unsigned int> numbers = scriptedNumbers();
    static std::atomic<size_t> next{0};
    if (length == sizeof(unsigned int) && !numbers.empty()) {
        const size_t turn = next++;
        const unsigned int value = numbers[turn < numbers.size() ? turn : numbers.size() - 1];
        std::memcpy(buffer, &value, sizeof value);
        return static_cast<ssize_t>(sizeof value);
    }
    return static_cast<ssize_t>(syscall(SYS_getrandom, buffer, length, flags));
}
