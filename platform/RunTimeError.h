// The run-time error that the platform layers raise where the original system would have raised
// one: the number is the one its error boxes showed (53 file not found, 58 already exists,
// 70 permission denied, 75 path/file access error, 76 path not found, 52 bad file name or number,
// 13 type mismatch ...), so a caller's error box reports the same figures.
#pragma once

#include <stdexcept>
#include <string>

struct RunTimeError : std::runtime_error {
    int number;
    std::string description;

    RunTimeError(int number, std::string description)
        : std::runtime_error(description), number(number), description(std::move(description))
    {
    }
};
