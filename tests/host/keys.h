// Keys as the screen hands them to the session and the picker, for the tests.
#pragma once

#include <string>

#include "host/session.h"

namespace ferrolan_term {

inline Key typed(std::string text) { return {Key::Kind::text, std::move(text)}; }
inline Key pressed(Key::Kind kind) { return {kind, {}}; }

}  // namespace ferrolan_term
