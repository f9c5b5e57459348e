/*
 * Holds the destructor's one out-of-line definition for the abstract question interface.
 */
#include "features/myserver/my_server_questions.h"

namespace orbvane {

MyServerQuestions::~MyServerQuestions() = default;

} // namespace orbvane
