#pragma once

#include <string>
#include <string_view>

namespace quillmoor::pont {

// The script every page of "main" gets before its own: a frozen
// `window.__QUILLMOOR__` (invoke, listen, emit, emitTo) and the receiver of
// events. `envoi` is the back end's JavaScript expression, evaluated once at
// injection, for a function that posts a text and gives a promise of the reply
// text; `jeton` is the window's bridge token (letters and digits); `origine` is
// the service origin in effect, which the pages prefer to the one they were
// built with (a test build's override reaches them this way).
[[nodiscard]] std::string script_du_pont(std::string_view envoi, std::string_view jeton, std::string_view origine);

// The script that hands an event to the page's listeners.
[[nodiscard]] std::string script_d_evenement(std::string_view evenement, std::string_view charge_json);

} // namespace quillmoor::pont
