/*
 * Turns failed operations into a thrown ProgramFailure. The overloads translate a DOS error or an
 * errno into text and pass it on, so that the exception is built in just two of them.
 */
#include "platform/failure.h"

#include <cstring>
#include <string>

namespace platform {

void fail(std::string_view message) { throw ProgramFailure{std::string(message), "", ""}; }

void fail(dos::Error error) { fail(dos::message(error)); }

void fail(std::string_view message, std::string place, int error_number) {
  // Errno 0 means no system reason is known; strerror would still give a text for it, so the
  // reason stays empty and failure_cause() shows the place alone.
  fail(message, std::move(place), error_number != 0 ? std::string(std::strerror(error_number)) : std::string());
}

void fail(std::string_view message, std::string place, std::string reason) {
  throw ProgramFailure{std::string(message), std::move(place), std::move(reason)};
}

void fail(const dos::HostFailure& failure) {
  fail(dos::message(dos::from_errno(failure.error_number)), failure.place, failure.error_number);
}

void fail_at(dos::Error error, std::string place, int error_number) {
  const int behind = dos::from_errno(error_number) == error ? error_number : dos::errno_of(error);
  fail(dos::message(error), std::move(place), behind);
}

std::string failure_cause(const ProgramFailure& failure) {
  if (failure.place.empty()) return failure.reason;
  if (failure.reason.empty()) return failure.place;
  return failure.place + ": " + failure.reason;
}

}  // namespace platform
