// A broken invariant. Never an expected outcome: the binding call guard turns
// it into the module's private BaseException subclass and reports it on
// standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace tessel {

class InternalError : public std::logic_error {
public:
    explicit InternalError(const std::string& message) : std::logic_error(message) {}
};

}  // namespace tessel
