#pragma once

#include "plateforme/application.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme::systeme {

// The environment variable that hands a program started under watch the
// descriptor on which it reports that it is ready.
inline constexpr const char* variable_du_temoin = "QUILLMOOR_TEMOIN";
// And the version it was installed as, which it checks itself against.
inline constexpr const char* variable_de_la_version = "QUILLMOOR_VERSION_ATTENDUE";

// Starts `programme` (its path as its only argument) and waits until it reports
// ready, ends, or `delai` runs out; a program that stays silent is then
// killed. Only the program started learns of the report descriptor, and of
// `version`, the version it was installed as.
[[nodiscard]] IssueDuDemarrage demarrer_sous_surveillance(const std::filesystem::path& programme,
                                                          std::chrono::milliseconds delai, std::string_view version);

// The report descriptor this process was given, taken out of the environment
// (so that nothing it starts inherits it); -1 without one.
[[nodiscard]] int prendre_le_temoin();

// With a report descriptor: the version the watching process said this
// program was installed as (empty if it said none), taken out of the
// environment too. Nothing without one.
[[nodiscard]] std::optional<std::string> prendre_la_version_attendue(int temoin);

// Reports ready on the descriptor, once, and closes it.
void signaler_pret(int& temoin);
// Reports that the page waits, leaving the descriptor open.
void signaler_l_attente(int temoin);
// Reports being another version than expected, and closes the descriptor.
void signaler_une_autre_version(int& temoin, std::string_view version);

} // namespace quillmoor::plateforme::systeme
