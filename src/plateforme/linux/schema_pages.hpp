#pragma once

#include "plateforme/application.hpp"

#include <functional>
#include <optional>
#include <string_view>

#include <webkit2/webkit2.h>

namespace quillmoor::plateforme::systeme {

// Serves the pages under quillmoor://localhost/, a secure origin so that the
// pages get crypto.subtle, with the policy as a real response header.
// `servir` answers each request, on the event-loop thread.
void installer_le_schema(WebKitWebContext* contexte,
                         std::function<std::optional<PageServie>(std::string_view chemin)> servir);

} // namespace quillmoor::plateforme::systeme
