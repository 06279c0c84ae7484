// The error that ends the program: a run-time fault in the rules, such as a counter overflow.
#pragma once

#include <stdexcept>

namespace race {

class RunTimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A guarded increment or conversion went past the range of its field.
class OverflowError : public RunTimeError {
public:
    using RunTimeError::RunTimeError;
};

} // namespace race
