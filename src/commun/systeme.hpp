#pragma once

// What the operating system does differently; the bodies are in the
// `*_posix.cpp` (or `*_windows.cpp`) files the build picks.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace quillmoor::systeme {

// Writes the whole line to standard error in one call where the system allows
// it, so lines from several threads never interleave; failures are dropped.
void ecrire_sur_l_erreur_standard(std::string_view ligne);

// Pushes what was written to `fichier` (already flushed) down to the disk; false
// with errno set when the system refuses.
[[nodiscard]] bool synchroniser_sur_le_disque(std::FILE* fichier);

// std::fopen for a path in the system's own encoding (UTF-16 on Windows).
[[nodiscard]] std::FILE* ouvrir_le_fichier(const std::filesystem::path& chemin, const char* mode);
// The same for reading, but only a regular file: a FIFO, a device or a folder
// is never opened (nothing blocks), and gives nullptr with errno at EINVAL
// (EISDIR for a folder).
[[nodiscard]] std::FILE* ouvrir_un_fichier_ordinaire(const std::filesystem::path& chemin);

// Sets (or, with no value, removes) an environment variable of this process.
void fixer_la_variable(const char* nom, const char* valeur);

// This process's number, as the system shows it.
[[nodiscard]] std::int64_t numero_du_processus();

// Gives the system back the heap memory freed so far, which the allocator
// otherwise keeps for later allocations of the threads that freed it.
void rendre_la_memoire_liberee();

} // namespace quillmoor::systeme
