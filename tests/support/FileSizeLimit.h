#pragma once

#include <csignal>
#include <sys/resource.h>

namespace mq::testing {

// While it lives, no file of this process may grow past maxBytes: a write
// beyond fails with EFBIG instead of raising SIGXFSZ. Stands in for a full
// disk, and shows how much a step tried to write, as root too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes) {
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_previous);
        rlimit limit = _previous;
        limit.rlim_cur = maxBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_previous);
        std::signal(SIGXFSZ, _handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _previous{};
    void (*_handler)(int) = SIG_DFL;
};

} // namespace mq::testing
