#include "coquille/politique.hpp"

#include <fmt/format.h>

namespace quillmoor::coquille {

std::string politique_de_securite(const Configuration& configuration, std::string_view nonce_script,
                                  std::string_view nonce_style, std::span<const std::string> empreintes)
{
    std::string scripts = fmt::format("'self' 'nonce-{}'", nonce_script);
    for (const auto& e : empreintes) {
        scripts += ' ';
        scripts += e;
    }
    // The bridge travels over WebKit's message handlers, not over a network origin:
    // "ipc:" is kept for pages written against the other back end.
    return fmt::format("default-src 'self'; "
                       "connect-src 'self' ipc: {0}; "
                       "img-src 'self' data: blob: https:; "
                       "media-src 'self' {0}; "
                       "style-src 'self' 'unsafe-inline' 'nonce-{1}'; "
                       "font-src 'self' data:; "
                       "script-src {2}; "
                       "frame-src {3}; "
                       "base-uri 'none'; "
                       "form-action 'self'",
                       configuration.origine, nonce_style, scripts, configuration.origine_des_paiements);
}

} // namespace quillmoor::coquille
