// The path is looked at with stat before it is opened: opening a FIFO for
// reading waits for a writer, and opening a device may act on it. The open
// itself does not wait (O_NONBLOCK) and its result is checked again, so a
// path swapped for something else in between is refused too. The buffer is
// reserved from the size, so a file too large for memory fails at once
// rather than part-way through.
#include "platform/base/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

namespace tessel {

Result<std::string, ReadFileError> read_regular_file(std::string_view path) {
    const std::string c_path(path);
    auto system_error = [](int error) { return Err{ReadFileError{ReadFileErrorKind::System, error, 0}}; };
    const Err<ReadFileError> not_regular{ReadFileError{ReadFileErrorKind::NotRegularFile, 0, 0}};

    struct stat info{};
    if (::stat(c_path.c_str(), &info) != 0) return system_error(errno);
    if (!S_ISREG(info.st_mode)) return not_regular;
    const int fd = ::open(c_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return system_error(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0) return system_error(errno);
    if (!S_ISREG(info.st_mode)) return not_regular;

    const auto size = static_cast<std::uint64_t>(info.st_size);
    const Err<ReadFileError> out_of_memory{ReadFileError{ReadFileErrorKind::OutOfMemory, 0, size}};
    std::string bytes;
    if (size > bytes.max_size()) return out_of_memory;
    try {
        bytes.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return out_of_memory;
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        if (n == 0) return std::move(bytes);
        // Past the size only when the file grew since fstat, or for a
        // pseudo-file that reports size 0; both still read to their end.
        try {
            bytes.append(chunk, static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            return out_of_memory;
        }
    }
}

}  // namespace tessel
