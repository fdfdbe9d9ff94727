#pragma once
// The numbers of the messages of the fatal report; their texts are in the
// run frame (messages.cpp).

#include <cstdint>

namespace runsupport::message {

inline constexpr std::uint16_t ErrorLocation = 1;
inline constexpr std::uint16_t InsufficientMemory = 10;
inline constexpr std::uint16_t FileError = 12;

}  // namespace runsupport::message
