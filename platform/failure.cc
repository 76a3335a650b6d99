/*
 * Both overloads end by throwing ProgramFailure, an error code as its DOS message.
 */
#include "platform/failure.h"

#include <string>

namespace platform {

void fail(std::string_view message) { throw ProgramFailure{std::string(message)}; }

void fail(dos::Error error) { fail(dos::message(error)); }

}  // namespace platform
