#pragma once

#include "commun/resultat.hpp"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace quillmoor {

inline constexpr std::uintmax_t sans_limite = std::numeric_limits<std::uintmax_t>::max();

// The whole file, or the system's error text, or "plus de N octets" when it
// holds more than `limite` bytes (checked while reading, so a pipe or a growing
// file is bounded too).
[[nodiscard]] Resultat<std::string> lire_le_fichier(const std::filesystem::path& chemin,
                                                    std::uintmax_t limite = sans_limite);

// The same, but only from a regular file: anything else (a FIFO, a device, a
// folder) is refused at once with "ce n'est pas un fichier ordinaire", never
// waited on. For files anybody may have put in a data folder.
[[nodiscard]] Resultat<std::string> lire_un_fichier_ordinaire(const std::filesystem::path& chemin,
                                                              std::uintmax_t limite);

// Writes the whole text and flushes it to the disk, so that a rename that follows
// never exposes a short file; the system's error text on failure.
[[nodiscard]] Resultat<void> ecrire_durablement(const std::filesystem::path& chemin, std::string_view texte);

// Writes "<chemin>.part" durably, then renames it to `chemin`: a reader sees the
// old file or the whole new one, never a part. On failure the partial file is
// gone and the error is the system's text.
[[nodiscard]] Resultat<void> remplacer_atomiquement(const std::filesystem::path& chemin, std::string_view texte);

// Removes the partial file "<destination>.part" unless it was given its final name.
class FichierPartiel {
public:
    explicit FichierPartiel(const std::filesystem::path& destination)
        : chemin_(std::filesystem::path(destination) += ".part")
    {
    }
    FichierPartiel(const FichierPartiel&) = delete;
    FichierPartiel& operator=(const FichierPartiel&) = delete;
    ~FichierPartiel();

    [[nodiscard]] const std::filesystem::path& chemin() const { return chemin_; }
    // Gives the partial file its final name; the system's error text on failure.
    [[nodiscard]] Resultat<void> renommer(const std::filesystem::path& destination);

private:
    std::filesystem::path chemin_;
};

} // namespace quillmoor
