#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor {

// Beyond this many bytes (once made safe), the text of a diagnostic is cut.
inline constexpr std::size_t longueur_maximale_d_un_diagnostic = 2000;

// The line `diagnostic` writes, its final line break included. Outside text
// (addresses, server answers, Discord messages) must never add a line of its
// own nor drive the terminal, so:
// - control characters (C0, DEL, C1) and the Unicode line separators and
//   bidirectional controls become visible escapes: "\n", "\r", "\t", "\x1b",
//   "\u0085", "\u2028"; a backslash already in the text is left as it is, so
//   the escapes are for reading, not for decoding back;
// - invalid UTF-8 becomes U+FFFD, one per maximal invalid sequence;
// - a text longer than `longueur_maximale_d_un_diagnostic` bytes is cut between
//   two characters (never inside one or inside an escape) and ends with
//   "… [coupe]".
[[nodiscard]] std::string ligne_de_diagnostic(std::string_view module, std::string_view texte);

// One line on standard error, "[module] texte", as `ligne_de_diagnostic` makes
// it, written in one piece so lines from several threads never interleave; the
// same line goes to the process's journal when one is open.
void diagnostic(std::string_view module, std::string_view texte);

// The same line, to the journal only: what helps a user's support but is not
// for standard error.
void diagnostic_au_journal(std::string_view module, std::string_view texte);

} // namespace quillmoor
