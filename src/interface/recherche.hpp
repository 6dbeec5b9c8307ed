#pragma once

#include "commun/resultat.hpp"
#include "commun/version.hpp"
#include "interface/interface_du_lancement.hpp"
#include "interface/veille.hpp"

#include <asio/awaitable.hpp>

#include <optional>
#include <string>

namespace quillmoor::interface {

// One check cycle: reads the manifest and, when it announces a bundle newer than
// `reference` that was never refused nor stored, downloads, verifies, unpacks and
// stores it for the next launch. The version stored, none when there was nothing
// to do, or the failure message. `reference` is taken by value: the coroutine
// starts after the call's full-expression, when a temporary would be gone.
[[nodiscard]] asio::awaitable<Resultat<std::optional<std::string>>> chercher_une_interface(VeilleDeLInterface& c,
                                                                                           Version reference);

// The greater of the shell version and the version served on this launch.
[[nodiscard]] Version version_de_reference(const InterfaceDuLancement& interface);

} // namespace quillmoor::interface
