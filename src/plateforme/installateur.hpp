#pragma once

#include "commun/resultat.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::plateforme {

// Every installer's answer when there is no previous program to put back.
inline constexpr std::string_view texte_aucune_version_precedente = "aucune version precedente";

// Why this installation cannot replace its own program: what the platform
// found, the words for the user being the update logic's.
enum class Empechement {
    programme_introuvable,    // the program does not know its own file
    gestionnaire_de_paquets,  // the system's package manager owns the file
    dossier_non_inscriptible, // no new file can be made beside it (`chemin`: the folder)
    programme_fige,           // the file is immutable or on a read-only mount (`chemin`: the file)
};
struct Obstacle {
    Empechement empechement = Empechement::programme_introuvable;
    std::string chemin;
    std::string raison; // the system's words, when it gave any
    friend bool operator==(const Obstacle&, const Obstacle&) = default;
};

// What the platform does for an update of the program: it only ever touches
// the program's own file. Which release is taken, and only once it has been
// checked, is decided above it. Calls may block on the file system: callers
// run them on the blocking pool. Several threads may use one at once.
class Installateur {
public:
    Installateur() = default;
    Installateur(const Installateur&) = delete;
    Installateur& operator=(const Installateur&) = delete;
    virtual ~Installateur() = default;

    // Key of this program's entries in a release document, e.g. "linux-x86_64".
    [[nodiscard]] virtual std::string plateforme() const = 0;

    // What stops this installation from replacing its program, or nothing.
    [[nodiscard]] virtual std::optional<Obstacle> obstacle() const = 0;

    // Puts `octets` in the program's place. In place, a process killed at
    // any moment leaves a whole program, and the previous one is kept beside
    // it; the caller then asks for the restart. An installer-based platform
    // may end the process instead of returning.
    [[nodiscard]] virtual Resultat<void> remplacer(std::string_view octets) = 0;

    // An install in place keeps the previous program until the new one has
    // proved itself: whether one is kept, keeping the new one for good (the
    // previous is removed), or putting the previous one back in its place.
    [[nodiscard]] virtual bool programme_a_l_essai() const { return false; }
    [[nodiscard]] virtual Resultat<void> garder_le_programme() { return {}; }
    [[nodiscard]] virtual Resultat<void> revenir_au_precedent()
    {
        return Echec(std::string(texte_aucune_version_precedente));
    }
};

} // namespace quillmoor::plateforme
