#include "messages.h"

#include "runsupport/message_numbers.h"

namespace runsupport {

// The views refer to string literals, so they stay valid for the whole run.
std::string_view messageText(std::uint16_t number) {
    switch (number) {
    case message::ErrorLocation: return "Error detected at offset %1 in segment %2 of program %3";
    case message::InsufficientMemory: return "Insufficient memory";
    case message::FileError: return "File status %1 on file %2";
    default: return {};
    }
}

}  // namespace runsupport
