// Reading whole files by path.
//
// Only regular files are read: a FIFO, a device, a socket or a directory is
// refused before it is opened for reading, as reading one may wait for a
// writer or never reach an end. Runs without any Python object; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace tessel {

enum class ReadFileErrorKind : std::uint8_t {
    System,          // the operating system refused; os_error says why
    NotRegularFile,  // the path names something other than a regular file
    OutOfMemory,     // the file's bytes (size) could not be allocated
};

struct ReadFileError {
    ReadFileErrorKind kind = ReadFileErrorKind::System;
    int os_error = 0;        // errno, for System
    std::uint64_t size = 0;  // the file's size in bytes, for OutOfMemory
};

// The bytes of the regular file at path (symbolic links followed).
[[nodiscard]] Result<std::string, ReadFileError> read_regular_file(std::string_view path);

}  // namespace tessel
