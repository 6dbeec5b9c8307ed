#pragma once

#include "coquille/pont.hpp"
#include "pont/commande.hpp"

#include <span>

namespace quillmoor::coquille {

// The page's own requests, "http:fetch" and "http:fetch_cancel": the method and
// headers are checked by the rules every HTTP back end applies, then by what
// the page may ask for (its service only, none of the headers a browser keeps).
[[nodiscard]] std::span<const pont::CommandeDe<Contexte>> commandes_http_de_la_coquille();

} // namespace quillmoor::coquille
