// The terminal's own clipboard: the OSC 52 escape that asks the terminal (xterm,
// tmux, most modern ones, also over ssh) to put a text on the clipboard. Used when
// there is no X display to own the selection.
#pragma once

#include <string>
#include <string_view>

namespace ferrolan_term {

std::string base64(std::string_view bytes);
// ESC ] 52 ; c ; BASE64 BEL
std::string osc52Sequence(std::string_view text);

}  // namespace ferrolan_term
