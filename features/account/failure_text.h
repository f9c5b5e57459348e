#pragma once

#include <QString>

#include <exception>

namespace orbvane {

// The text form of a failure the account screens show: an AppError's
// message (an account-server error's is the server's detail), else what()
// of any other exception.
QString failureText(std::exception_ptr failure);

} // namespace orbvane
