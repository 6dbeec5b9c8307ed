#pragma once

#include "commun/resultat.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::plateforme {

// One entry of a tray menu: a text item with its identifier, or a separator.
struct ElementDeMenu {
    enum class Genre { texte, separateur };
    Genre genre = Genre::texte;
    std::string identifiant;
    std::string texte;

    friend bool operator==(const ElementDeMenu&, const ElementDeMenu&) = default;
};
using MenuDuPlateau = std::vector<ElementDeMenu>;

struct IconeDuPlateau {
    std::string identifiant;
    std::string bulle; // hover text
    MenuDuPlateau menu;
    // A left click activates the icon; the menu opens on the right button only.
    std::function<void()> clic_gauche;
    // A menu item was chosen, by its identifier.
    std::function<void(std::string_view)> element_choisi;
};

// The icons of the process in the notification area, showing the images the
// back end was given when it was made (none when it was given none). Every
// call, and every handler, runs on the event-loop thread.
class Plateau {
public:
    Plateau() = default;
    Plateau(const Plateau&) = delete;
    Plateau& operator=(const Plateau&) = delete;
    virtual ~Plateau() = default;

    [[nodiscard]] virtual Resultat<void> creer(IconeDuPlateau icone) = 0;
    [[nodiscard]] virtual bool existe(std::string_view identifiant) const = 0;
    // Replaces the whole menu of an existing icon.
    [[nodiscard]] virtual Resultat<void> remplacer_le_menu(std::string_view identifiant, MenuDuPlateau menu) = 0;
    // Replaces the hover text of an existing icon.
    [[nodiscard]] virtual Resultat<void> changer_la_bulle(std::string_view identifiant, std::string bulle) = 0;

    // Whether something on the desktop shows the icons now (a panel's
    // StatusNotifierWatcher on Linux; the Windows shell always does). Until the
    // back end knows, false.
    [[nodiscard]] virtual bool hote_present() const = 0;
    // `changement` hears each later change of `hote_present`, with the new value.
    virtual void suivre_l_hote(std::function<void(bool present)> changement) = 0;
};

} // namespace quillmoor::plateforme
