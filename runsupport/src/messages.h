#pragma once
// The texts of the fatal report, built into the program.

#include <cstdint>
#include <string_view>

namespace runsupport {

// The text of message `number`, or an empty view for an unknown number.
std::string_view messageText(std::uint16_t number);

}  // namespace runsupport
