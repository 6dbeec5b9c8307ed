/*
 * Checks how the two startup variables, XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID, stand after
 * the activation token is taken over. Each table row sets both, makes the call, then compares both
 * with the expected state. The environment belongs to the whole process, so the test saves the two
 * values first and puts them back at the end.
 */
#include "plateforme/linux/activation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quillmoor {
namespace {

std::optional<std::string> lire(const char* nom)
{
    const char* v = std::getenv(nom);
    return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

void fixer(const char* nom, const std::optional<std::string>& valeur)
{
    // An absent value removes the variable, while an empty string sets it to empty; the last row
    // of the table depends on that difference.
    if (valeur) {
        ::setenv(nom, valeur->c_str(), 1);
    } else {
        ::unsetenv(nom);
    }
}

TEST(JetonDActivation, CopieVersLIdentifiantDeDemarrage)
{
    struct Cas {
        const char* nom;
        std::optional<std::string> wayland;
        std::optional<std::string> demarrage;
        std::optional<std::string> demarrage_apres;
        std::optional<std::string> wayland_apres;
    };
    const Cas cas[] = {
        {"seulement le jeton Wayland", "jeton-w", std::nullopt, "jeton-w", std::nullopt},
        {"les deux : celui du lanceur reste", "jeton-w", "id-x11", "id-x11", "jeton-w"},
        {"seulement X11", std::nullopt, "id-x11", "id-x11", std::nullopt},
        {"aucun", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"jeton vide", "", std::nullopt, std::nullopt, ""},
    };
    const auto wayland_avant = lire("XDG_ACTIVATION_TOKEN");
    const auto demarrage_avant = lire("DESKTOP_STARTUP_ID");
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        fixer("XDG_ACTIVATION_TOKEN", c.wayland);
        fixer("DESKTOP_STARTUP_ID", c.demarrage);
        plateforme::systeme::reprendre_le_jeton_d_activation();
        // EXPECT rather than ASSERT: after a mismatch the remaining rows still run and the
        // restoring lines are reached.
        EXPECT_EQ(lire("DESKTOP_STARTUP_ID"), c.demarrage_apres);
        EXPECT_EQ(lire("XDG_ACTIVATION_TOKEN"), c.wayland_apres);
    }
    fixer("XDG_ACTIVATION_TOKEN", wayland_avant);
    fixer("DESKTOP_STARTUP_ID", demarrage_avant);
}

} // namespace
} // namespace quillmoor
