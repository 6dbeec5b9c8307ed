#pragma once

#include <string_view>

namespace quillmoor::coquille {

// Whether a header is one a browser never lets a page set on its requests:
// those that frame the message itself (Host, Content-Length,
// Transfer-Encoding, Connection…), speak for the browser (Cookie, Origin,
// Referer…), or start with Proxy- or Sec-. Names compare without case. Sent
// by the shell for the page, they would let it reach another virtual host or
// smuggle a second request past the service's front end. A method override
// naming CONNECT, TRACE or TRACK is refused as well.
[[nodiscard]] bool entete_interdit_a_la_page(std::string_view nom, std::string_view valeur);

} // namespace quillmoor::coquille
