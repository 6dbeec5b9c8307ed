#pragma once

#include "plateforme/application.hpp"

#include <chrono>
#include <filesystem>

namespace quillmoor::plateforme::systeme {

// The environment variable that hands a program started under watch the
// descriptor on which it reports that it is ready.
inline constexpr const char* variable_du_temoin = "QUILLMOOR_TEMOIN";

// Starts `programme` (its path as its only argument) and waits until it reports
// ready, ends, or `delai` runs out; a program that stays silent is then
// killed. Only the program started learns of the report descriptor.
[[nodiscard]] IssueDuDemarrage demarrer_sous_surveillance(const std::filesystem::path& programme,
                                                          std::chrono::milliseconds delai);

// The report descriptor this process was given, taken out of the environment
// (so that nothing it starts inherits it); -1 without one.
[[nodiscard]] int prendre_le_temoin();

// Reports ready on the descriptor, once, and closes it.
void signaler_pret(int& temoin);

} // namespace quillmoor::plateforme::systeme
